/*
 * Holds the application object's settings side: the one global instance, where the settings file
 * is, typed reads and writes of it, and the connection strings and credentials derived from them.
 * Each read or write builds a fresh IniFile on IniPath(), so a value written is what the next read
 * goes to. Database credentials come from the environment first, then the settings file, then a
 * password file. The local connection string is built from the same sources when the settings
 * don't give one.
 */
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/DatabasePassword.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"

#include <QDir>
#include <QFileInfo>

// The single application object; SettingsNotSavedText reads its IniPath, so it reflects wherever
// m_strAppDir points at that moment.
CKorval2App theApp;

CKorval2App::CKorval2App() = default;

// Tries the exact name first. It then tries any regular or hidden file in the program folder whose
// name matches ignoring case, e.g. korval.ini. When there is none, the exact path is returned, so
// writes go to that spelling.
QString CKorval2App::IniPath() const
{
    static const QString kName = QStringLiteral("KORVAL.INI");
    const QString exact = m_strAppDir + kName;
    if (QFileInfo::exists(exact))
        return exact;
    // A folder copied from Windows may spell it in any case.
    const QDir dir(m_strAppDir.isEmpty() ? QStringLiteral(".") : m_strAppDir);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files)
        if (name.compare(kName, Qt::CaseInsensitive) == 0)
            return m_strAppDir + name;
    return exact;
}

QString CKorval2App::ReadIniString(const QString& section, const QString& key, const QString& def) const
{
    return IniFile(IniPath()).ReadString(section, key, def);
}

int CKorval2App::ReadIniInt(const QString& section, const QString& key, int def) const
{
    return IniFile(IniPath()).ReadInt(section, key, def);
}

bool CKorval2App::WriteIniString(const QString& section, const QString& key, const QString& value)
{
    return IniFile(IniPath()).WriteString(section, key, value);
}

bool CKorval2App::WriteIniInt(const QString& section, const QString& key, int value)
{
    return IniFile(IniPath()).WriteInt(section, key, value);
}

bool CKorval2App::WriteIniValues(const QList<IniValue>& values)
{
    return IniFile(IniPath()).Write(values);
}

// Names the settings file in native separators, so the operator is shown the path as the system
// writes it.
QString SettingsNotSavedText()
{
    return QStringLiteral(
               "ไม่สามารถบันทึกค่าที่กำหนดลงในแฟ้ม %1 ได้\n"
               "กรุณาตรวจสอบว่าแฟ้มและโฟลเดอร์ของแฟ้มไม่ได้เป็นแบบอ่านอย่างเดียว "
               "และดิสก์ยังมีที่ว่าง แล้วลองใหม่อีกครั้ง")
        .arg(QDir::toNativeSeparators(theApp.IniPath()));
}

OperatorNotice SettingsNotSaved()
{
    return OperatorNotice::Message(SettingsNotSavedText(), QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
}

QString CKorval2App::DatabaseUser() const
{
    // The default user differs only in case: lower case for the DbSqlServer kind, upper case for
    // every other. It depends on m_nDbKind, so the kind must be set before this is called.
    return ReadIniString(QStringLiteral("database"), QStringLiteral("User"),
                         m_nDbKind == DbSqlServer ? QStringLiteral("korval") : QStringLiteral("KORVAL"));
}

// Order: the KORVAL_DB_PASSWORD environment variable, then [database] Password, then the password
// file. The DbAccess kind stops at the settings value even when that is empty.
QString CKorval2App::DatabasePassword() const
{
    const QString fromEnv = qEnvironmentVariable("KORVAL_DB_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString fromIni = ReadIniString(QStringLiteral("database"), QStringLiteral("Password"), QString());
    // The file holds the local server's password; a file database needs none.
    if (!fromIni.isEmpty() || m_nDbKind == DbAccess)
        return fromIni;
    return ReadDatabasePasswordFile();
}

// A LocalConnection setting is used exactly as written. Otherwise the string is built for user
// korval on localhost. The password is passed through ConnectionValue, so a ';' or quote in it
// cannot end the field.
QString CKorval2App::LocalFirebirdConnection() const
{
    const QString configured = ReadIniString(QStringLiteral("database"), QStringLiteral("LocalConnection"), QString());
    if (!configured.isEmpty())
        return configured;
    // This machine's own server: the password its setup gave it comes
    // before [database] Password, which on an office PC is the master's.
    QString password = LocalServerPassword();
    if (password.isEmpty())
        password = ReadIniString(QStringLiteral("database"), QStringLiteral("Password"), QString());
    return QStringLiteral(
               "Provider=SIBPROvider.2;Password=%1;User ID=korval;"
               "Data Source=localhost:korval;Persist Security Info=True")
        .arg(ConnectionValue(password));
}

// The file database beside the program. m_strAppDir must already end in '/' (StartupDatabase gives
// it one through WithSlash) or the file name runs into the folder name.
QString CKorval2App::DefaultAccessConnection() const
{
    return QStringLiteral(
               "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;"
               "User ID=admin;Password=;Data Source=%1Korval.mdb")
        .arg(m_strAppDir);
}

QString CKorval2App::BuiltinLogonUser() const
{
    return ReadIniString(QStringLiteral("logon"), QStringLiteral("BuiltinUser"), QString());
}

QString CKorval2App::BuiltinLogonPassword() const
{
    return ReadIniString(QStringLiteral("logon"), QStringLiteral("BuiltinPassword"), QString());
}

QString CKorval2App::RemoteSupportAddress() const
{
    // A neutral placeholder: the installer sets the real address.
    return ReadIniString(QStringLiteral("support"), QStringLiteral("Address"),
                         QStringLiteral("https://www.teamviewer.com/download/"));
}
