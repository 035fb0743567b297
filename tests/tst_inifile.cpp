// The settings file: private-profile reading and writing, the Thai code
// page, and the settings the application object keeps in it.
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/IniFile.h"
#include "support/ScopedEnv.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// bytes.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates, so each call replaces the whole file.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// "สมชาย" in code page 874.
const QByteArray kSomchaiCp874("\xCA\xC1\xAA\xD2\xC2");

}  // namespace

// Each test starts with no settings file at m_path, and theApp.m_strAppDir is put back after each
// test, because several tests point it at temporary folders that vanish on return.
class TestIniFile : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run; files in it remain between tests unless init removes them.
    QTemporaryDir m_dir;
    QString m_path;
    // theApp.m_strAppDir as it was before the test, put back in cleanup.
    QString m_savedAppDir;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("KORVAL.INI"));
        // init runs before every test and every data row, so no file from an earlier one leaks in.
        QFile::remove(m_path);
        m_savedAppDir = theApp.m_strAppDir;
    }
    void cleanup() { theApp.m_strAppDir = m_savedAppDir; }

    void namesCompareWithoutCase()
    {
        // Sections and keys are found whatever their case, and a write keeps the file's own
        // spelling: "[Database]" and "Connection" stay as they are.
        WriteBytes(m_path, "[Database]\nConnection=abc\n[Option]\nFMT0=0\n");
        IniFile ini(m_path);
        QCOMPARE(ini.ReadString("database", "CONNECTION", "-"), QString("abc"));
        QCOMPARE(ini.ReadInt("OPTION", "fmt0", 1), 0);
        QVERIFY(ini.WriteString("DATABASE", "connection", "xyz"));
        QCOMPARE(ReadBytes(m_path), QByteArray("[Database]\nConnection=xyz\n[Option]\nFMT0=0\n"));
    }

    void readIntParsesLikeThePlatform_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        // ReadInt skips leading blanks, takes one sign, reads digits up to the first other
        // character, and gives 0 when there are no digits.
        QTest::newRow("plain") << QByteArray("12") << 12;
        QTest::newRow("leading blanks") << QByteArray("  \t42") << 42;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("plus sign") << QByteArray("+5") << 5;
        // "12abc" reads as 12 and "3.9" as 3, because parsing stops at the first non-digit.
        QTest::newRow("trailing letters") << QByteArray("12abc") << 12;
        QTest::newRow("leading zeros") << QByteArray("007") << 7;
        QTest::newRow("no digits") << QByteArray("abc") << 0;
        QTest::newRow("sign only") << QByteArray("-") << 0;
        QTest::newRow("decimal") << QByteArray("3.9") << 3;
        // Only an empty value gives the default 99; "abc" gives 0.
        QTest::newRow("empty value reads the default") << QByteArray("") << 99;
    }
    void readIntParsesLikeThePlatform()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        WriteBytes(m_path, "[option]\nmaxdigit=" + value + "\n");
        QCOMPARE(IniFile(m_path).ReadInt("option", "maxdigit", 99), expected);
    }

    void readStringTrimsAndUnquotes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        // Blanks around key and value are trimmed, one matching pair of quotes of either kind is
        // removed, a lone quote stays, and the value runs from the first '=' to the end of the
        // line.
        QTest::newRow("blanks around") << QByteArray("  last =  korval  ") << QString("korval");
        QTest::newRow("double quotes") << QByteArray("last=\"a b\"") << QString("a b");
        QTest::newRow("single quotes") << QByteArray("last='x'") << QString("x");
        QTest::newRow("one quote kept") << QByteArray("last=\"x") << QString("\"x");
        QTest::newRow("equals in value") << QByteArray("last=a=b") << QString("a=b");
        QTest::newRow("empty") << QByteArray("last=") << QString("");
    }
    void readStringTrimsAndUnquotes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        WriteBytes(m_path, "[logon]\n" + line + "\n");
        QCOMPARE(IniFile(m_path).ReadString("logon", "last", "def"), expected);
    }

    void missingFileSectionOrKeyGivesTheDefault()
    {
        IniFile missing(m_dir.filePath("nothing.ini"));
        QCOMPARE(missing.ReadString("logon", "last", "korval"), QString("korval"));
        QCOMPARE(missing.ReadInt("option", "maxdigit", 4), 4);

        // A line starting with ';' is a comment; [option] comes last and has no keys.
        WriteBytes(m_path, "; comment=1\n[logon]\nlast=a\n[option]\n");
        IniFile ini(m_path);
        QCOMPARE(ini.ReadString("heng", "heng", "d"), QString("d"));
        QCOMPARE(ini.ReadString("logon", "first", "d"), QString("d"));
        // A key of another section is not found in this one.
        QCOMPARE(ini.ReadString("option", "last", "d"), QString("d"));
        // The empty [option] section gives the default for any key asked of it.
        QCOMPARE(ini.ReadInt("option", "exptod", -1), -1);
    }

    void firstOfRepeatedKeysWins()
    {
        WriteBytes(m_path, "[option]\nooo=1\nOOO=2\n");
        // "OOO" matches "ooo" without case, so it is a repeat; the first line, with 1, is the one
        // read.
        QCOMPARE(IniFile(m_path).ReadInt("option", "ooo", 0), 1);
    }

    void valueIsCutAt255Characters()
    {
        IniFile ini(m_path);
        // 300 Thai characters are written with success but read back as only the first 255.
        const QString longValue = QString(300, QChar(u'ก'));
        QVERIFY(ini.WriteString("database", "Connection", longValue));
        QCOMPARE(ini.ReadString("database", "Connection", ""), QString(255, QChar(u'ก')));
    }

    void thaiIsWrittenInCodePage874AndReadBack()
    {
        IniFile ini(m_path);
        QVERIFY(ini.WriteString("logon", "last", QString::fromUtf8("สมชาย")));
        // A new file gets '\n' line ends and the value in code page 874, one byte per Thai
        // character.
        QCOMPARE(ReadBytes(m_path), QByteArray("[logon]\nlast=") + kSomchaiCp874 + "\n");
        QCOMPARE(ini.ReadString("logon", "last", ""), QString::fromUtf8("สมชาย"));
        // Other places of the code page: euro sign, curly quotes, Thai digits.
        const QString special = QString::fromUtf8("€“๑”");
        QCOMPARE(EncodeThai(special), QByteArray("\x80\x93\xF1\x94"));
        QCOMPARE(DecodeThai("\x80\x93\xF1\x94"), special);
        // A character the code page lacks becomes '?'.
        QCOMPARE(EncodeThai(QString::fromUtf8("aé😀")), QByteArray("a??"));
    }

    // Thai whose code-page bytes happen to form valid UTF-8 must still read
    // back as the Thai that was written.
    void thaiThatLooksLikeUtf8ReadsBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("vowel and two consonants") << QString::fromUtf8("แกง");
        QTest::newRow("another") << QString::fromUtf8("ไกด");
        QTest::newRow("two consonants") << QString::fromUtf8("ลก");
        QTest::newRow("amid latin") << QString::fromUtf8("pc ยก 2");
    }
    void thaiThatLooksLikeUtf8ReadsBack()
    {
        QFETCH(QString, value);
        const QByteArray bytes = EncodeThai(value);
        // Each row's bytes decode as UTF-8 without a replacement character, so a reader that tried
        // UTF-8 first would accept them and get different text.
        QVERIFY(!QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));  // the case in point
        QCOMPARE(DecodeThai(bytes), value);
        IniFile ini(m_path);
        QVERIFY(ini.WriteString("logon", "last", value));
        // The round trip through the file gives the same text, so the file reader does not take
        // these bytes for UTF-8 either.
        QCOMPARE(ini.ReadString("logon", "last", ""), value);
    }

    void utf8FileIsAccepted()
    {
        // A file saved as UTF-8 reads back as the same Thai text, so the reader accepts both
        // encodings.
        WriteBytes(m_path, QByteArray("[logon]\nlast=") + QString::fromUtf8("สมชาย").toUtf8() + "\n");
        QCOMPARE(IniFile(m_path).ReadString("logon", "last", ""), QString::fromUtf8("สมชาย"));
        // With a byte-order mark as some editors write it.
        WriteBytes(m_path, QByteArray("\xEF\xBB\xBF[logon]\nlast=x\n"));
        QCOMPARE(IniFile(m_path).ReadString("logon", "last", ""), QString("x"));
    }

    void writingKeepsTheRestOfTheFile()
    {
        // Windows line ends, a leading comment, blank lines, blanks around a key and a code page
        // 874 value; writes must keep all of it byte for byte except the lines they change.
        const QByteArray before = "; set by the installer\r\n"
                                  "[database]\r\n"
                                  "Connection=Provider=SIBPROvider.2;Data Source=pc1:korval\r\n"
                                  "\r\n"
                                  "[option]\r\n"
                                  "  FMT0 = 1\r\n"
                                  "last=" + kSomchaiCp874 + "\r\n"
                                  "\r\n"
                                  "[limit]\r\n"
                                  "thu=500\r\n";
        WriteBytes(m_path, before);
        IniFile ini(m_path);

        QVERIFY(ini.WriteInt("Option", "fmt0", 0));
        QByteArray expected = before;
        // Only the written line changes: its blanks go, while the file's "FMT0" spelling and its
        // "\r\n" end stay.
        expected.replace("  FMT0 = 1\r\n", "FMT0=0\r\n");
        QCOMPARE(ReadBytes(m_path), expected);

        // A new key goes at the end of its section, before the blank line.
        QVERIFY(ini.WriteInt("database", "Timeout", 5));
        // A new key goes after the section's last key line, before the blank line that separates
        // sections.
        expected.replace("pc1:korval\r\n", "pc1:korval\r\nTimeout=5\r\n");
        QCOMPARE(ReadBytes(m_path), expected);

        // A new section goes at the end, after a blank line.
        QVERIFY(ini.WriteString("heng", "heng", "1"));
        // A new section is added after a blank line, using the file's "\r\n" line ends.
        expected += "\r\n[heng]\r\nheng=1\r\n";
        QCOMPARE(ReadBytes(m_path), expected);
        // The code page 874 value that was never written still decodes to the same text after
        // three rewrites.
        QCOMPARE(ini.ReadString("option", "last", ""), QString::fromUtf8("สมชาย"));
    }

    void lineBreakInAValueCannotAddAKey()
    {
        IniFile ini(m_path);
        // The write succeeds, but each line-break character becomes a space, so no [database]
        // section or key is added.
        QVERIFY(ini.WriteString("logon", "last", "x\n[database]\r\nConnection=evil"));
        QCOMPARE(ini.ReadString("database", "Connection", "none"), QString("none"));
        // Worked through: "\n" becomes one space and "\r\n" becomes two, giving "x [database]
        // Connection=evil".
        QCOMPARE(ini.ReadString("logon", "last", ""), QString("x [database]  Connection=evil"));
    }

    void writeIntUsesDecimal()
    {
        IniFile ini(m_path);
        // Written as the decimal text "-1", which both ReadString and ReadInt read back.
        QVERIFY(ini.WriteInt("option", "three", -1));
        QCOMPARE(ini.ReadString("option", "three", ""), QString("-1"));
        QCOMPARE(ini.ReadInt("option", "three", 0), -1);
    }

    // Failures that hold for root too (the tests run as root, who ignores
    // permission bits): a missing folder, a "folder" that is a regular file,
    // and a file whose write bits are all off, which the program honours
    // itself. Every way of writing refuses, and the file stays as it was.
    void unwritableSettingsReportFailure_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("batch");
        // Three ways to fail, each with one key and with a batch: six rows.
        for (const char* how : {"missing folder", "file as folder", "read-only file"}) {
            QTest::newRow(QByteArray(how).append(" / one key")) << QString(how) << false;
            QTest::newRow(QByteArray(how).append(" / several keys")) << QString(how) << true;
        }
    }
    void unwritableSettingsReportFailure()
    {
        QFETCH(QString, how);
        QFETCH(bool, batch);
        const QByteArray before("[logon]\nlast=somchai\n");
        QString path = m_path;
        if (how == "missing folder") {
            path = m_dir.filePath("no/such/folder/KORVAL.INI");
        } else if (how == "file as folder") {
            WriteBytes(m_dir.filePath("plainfile"), before);
            path = m_dir.filePath("plainfile/KORVAL.INI");
        } else {
            WriteBytes(m_path, before);
            // Read bits for owner and group only; no write bit is set.
            QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        IniFile ini(path);
        // Write takes several keys at once and is refused as a whole.
        if (batch)
            QVERIFY(!ini.Write({{"logon", "last", "x"}, {"option", "three", "1"}}));
        else
            QVERIFY(!ini.WriteString("logon", "last", "x"));
        // WriteInt on the same object is refused as well, after the first refusal.
        QVERIFY(!ini.WriteInt("option", "three", 1));
        if (how == "read-only file") {
            QCOMPARE(ReadBytes(m_path), before);
            // The write bits are still off, so the program did not turn them on to get its write
            // done.
            QVERIFY(!(QFile::permissions(m_path) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup)));
            // No half-written copy left beside it.
            QCOMPARE(QDir(m_dir.path()).entryList({"KORVAL.INI*"}, QDir::Files | QDir::Hidden),
                     QStringList{"KORVAL.INI"});
            // The owner's write bit is turned back on so the file is not left read-only.
            QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        } else {
            // The refused write created nothing at the path.
            QVERIFY(!QFile::exists(path));
        }
    }

    // It holds the database password and the connection string.
    void settingsFileIsTheOwnersAlone()
    {
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The mode bits alone, without what Qt says this process may do.
        const auto mode = [this] {
            // The User bits tell what this process may do, not the mode, so they are masked out;
            // ownerOnly is then mode 0600.
            return QFile::permissions(m_path)
                   & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        IniFile ini(m_path);
        QVERIFY(ini.WriteString("database", "Password", "s3cret"));
        // A newly created file gets owner-only bits.
        QCOMPARE(mode(), ownerOnly);
        // One left readable by others by an earlier version is closed at the next write.
        QVERIFY(QFile::setPermissions(m_path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(ini.WriteString("logon", "last", "x"));
        QCOMPARE(mode(), ownerOnly);
        // Narrowing the bits does not stop the owner from reading the password back.
        QCOMPARE(ini.ReadString("database", "Password", ""), QString("s3cret"));
    }

    // A write on a full disk is refused and keeps the settings as they were,
    // never an empty or a half file under the name.
    void aFullDiskKeepsTheSettings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("memory disk") << int(SmallDisk::Kind::Memory);
        QTest::newRow("ext4 of 1 KiB blocks, no reserve") << int(SmallDisk::Kind::Ext4);
    }
    void aFullDiskKeepsTheSettings()
    {
        QFETCH(int, kind);
        SmallDisk disk(static_cast<SmallDisk::Kind>(kind));
        // When no small disk can be mounted, the test is skipped with the reason SmallDisk gives.
        if (!disk.IsMounted())
            QSKIP(qPrintable(QStringLiteral("no small disk: ") + disk.Why()));
        const QString path = disk.Path() + QStringLiteral("/KORVAL.INI");
        const QByteArray before("[database]\nConnection=Data Source=Korval.mdb\n"
                                "Password=s3cret\n\n[logon]\nlast=somchai\n");
        WriteBytes(path, before);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Fill takes up the remaining space, so any write that needs new blocks fails.
        disk.Fill();
        IniFile ini(path);
        // A 200-character value makes the new content larger than the file it replaces.
        QVERIFY(!ini.WriteString("logon", "last", QString(200, u'x')));
        QVERIFY(!ini.Write({{"option", "three", "1"}, {"option", "F1", "4"}}));
        QCOMPARE(ReadBytes(path), before);
        // No temporary copy is left beside the file after either refusal.
        QCOMPARE(QDir(disk.Path()).entryList({"KORVAL.INI*"}, QDir::Files | QDir::Hidden), QStringList{"KORVAL.INI"});
        disk.Free();
        // After Free the same object writes again, and keys it did not write, such as Password,
        // are kept.
        QVERIFY(ini.WriteString("logon", "last", "noi"));
        QCOMPARE(ini.ReadString("database", "Password", ""), QString("s3cret"));
        QCOMPARE(ini.ReadString("logon", "last", ""), QString("noi"));
    }

    void severalKeysInOneWrite()
    {
        WriteBytes(m_path, "[Option]\nthree=0\n");
        IniFile ini(m_path);
        // Both "option" keys go into the existing "[Option]", with F1 after three, and the new
        // [logon] section follows a blank line, with the file's '\n' ends.
        QVERIFY(ini.Write({{"option", "three", "2"}, {"option", "F1", "-1"}, {"logon", "last", "noi"}}));
        QCOMPARE(ReadBytes(m_path), QByteArray("[Option]\nthree=2\nF1=-1\n\n[logon]\nlast=noi\n"));
    }

    // --- the application object's settings file ---------------------------

    void appFindsTheSettingsFileInAnyCase()
    {
        QTemporaryDir appDir;
        theApp.m_strAppDir = appDir.path() + '/';
        // With no file there, the path uses the upper-case name.
        QCOMPARE(theApp.IniPath(), theApp.m_strAppDir + "KORVAL.INI");
        WriteBytes(appDir.filePath("korval.ini"), "[Database]\nConnection=x\n");
        // Once a lower-case file exists, IniPath finds it in place of the upper-case name.
        QCOMPARE(theApp.IniPath(), theApp.m_strAppDir + "korval.ini");
        QCOMPARE(theApp.ReadIniString("database", "connection", ""), QString("x"));
        theApp.WriteIniInt("option", "maxdigit", 3);
        // The write went to the existing lower-case file; no second, upper-case file was made.
        QCOMPARE(QDir(appDir.path()).entryList(QDir::Files), QStringList{"korval.ini"});
        QCOMPARE(theApp.ReadIniInt("Option", "MaxDigit", 4), 3);
    }

    // The database password: the environment, then the settings file, then
    // the machine's password file; the local database string puts this
    // machine's own (environment, file) before the settings file's, which
    // on an office PC is the master's. Any password reads back whole.
    void databasePasswordPrecedence_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("local");
        const QByteArray none;
        // The columns are the environment value, the Password setting, the password file's bytes,
        // then what DatabasePassword and the local string's Password must give; a null setting or
        // file means none is written.
        QTest::newRow("nothing") << none << QString() << none << QString() << QString();
        QTest::newRow("file") << none << QString() << QByteArray("f1le\n") << "f1le"
                              << "f1le";
        // Only the first line of the file counts, and its "\r" is dropped: "f1le\r\nrest\n" gives
        // "f1le".
        QTest::newRow("file, windows line end") << none << QString() << QByteArray("f1le\r\nrest\n") << "f1le"
                                                << "f1le";
        // Here the two differ: DatabasePassword takes the setting, while the local string takes
        // this machine's file.
        QTest::newRow("settings before file") << none << "s3cret" << QByteArray("f1le\n") << "s3cret"
                                              << "f1le";
        QTest::newRow("settings, no file") << none << "s3cret" << none << "s3cret"
                                           << "s3cret";
        QTest::newRow("environment first") << QByteArray("env") << "s3cret" << QByteArray("f1le\n") << "env"
                                           << "env";
        // A ';', a quote or Thai text in the password comes back whole through the parsed
        // connection string.
        QTest::newRow("separator in settings") << none << "ab;cd" << none << "ab;cd"
                                               << "ab;cd";
        QTest::newRow("quotes and thai in file")
            << none << QString() << QString("a;b'c\"ด้วย\n").toUtf8() << "a;b'c\"ด้วย"
            << "a;b'c\"ด้วย";
        QTest::newRow("quotes in environment") << QByteArray("\"'x;") << QString() << none << "\"'x;"
                                               << "\"'x;";
    }
    void databasePasswordPrecedence()
    {
        QFETCH(QByteArray, env);
        QFETCH(QString, ini);
        QFETCH(QByteArray, file);
        QFETCH(QString, password);
        QFETCH(QString, local);
        QTemporaryDir appDir;
        // A new folder for each row, so no Password setting from an earlier row carries over.
        theApp.m_strAppDir = appDir.path() + '/';
        const QString path = appDir.path() + "/korval.password";
        if (!file.isNull())
            WriteBytes(path, file);
        // The variable names the path even when no file was written there, and that counts as no
        // file.
        ScopedEnv fileEnv("KORVAL_DB_PASSWORD_FILE", path.toUtf8());
        ScopedEnv passwordEnv("KORVAL_DB_PASSWORD", env);
        // DbFirebird is the kind whose password is read here; unreadablePasswordFile shows that
        // DbAccess does not read the file.
        theApp.m_nDbKind = DbFirebird;
        if (!ini.isNull())
            QVERIFY(theApp.WriteIniString("database", "Password", ini));
        QCOMPARE(theApp.DatabasePassword(), password);
        // ConnectionFields parses the string; user and data source are fixed, and only the
        // password comes from the sources above.
        const ConnectionFields fallback(theApp.LocalFirebirdConnection());
        QCOMPARE(fallback.Password(), local);
        QCOMPARE(fallback.UserId(), QString("korval"));
        QCOMPARE(fallback.DataSource(), QString("localhost:korval"));
    }

    // A password file that is there but cannot be read is an error that
    // names it, not an empty password.
    void unreadablePasswordFile()
    {
        QTemporaryDir appDir;
        theApp.m_strAppDir = appDir.path() + '/';
        ScopedEnv passwordEnv("KORVAL_DB_PASSWORD", QByteArray());
        // Two files that cannot be read: one of 5000 bytes, too large to be taken, and a folder
        // under a file's name.
        for (const bool tooLarge : {false, true}) {
            const QString path = appDir.path() + (tooLarge ? "/large.password" : "/folder.password");
            if (tooLarge)
                WriteBytes(path, QByteArray(5000, 'x'));
            else
                QVERIFY(QDir().mkdir(path));
            ScopedEnv fileEnv("KORVAL_DB_PASSWORD_FILE", path.toUtf8());
            // The file database needs no server password, so not the file.
            theApp.m_nDbKind = DbAccess;
            // DbAccess gives an empty password without touching the file, so no error is raised.
            QCOMPARE(theApp.DatabasePassword(), QString());
            theApp.m_nDbKind = DbFirebird;
            for (int which = 0; which < 2; ++which) {
                try {
                    // Both results are discarded; each call must throw DbError before QFAIL is
                    // reached.
                    which == 0 ? theApp.DatabasePassword() : theApp.LocalFirebirdConnection();
                    QFAIL("no error");
                } catch (const DbError& e) {
                    // The error's description names the path of the file.
                    QVERIFY2(e.Description().contains(path), qPrintable(e.Description()));
                }
            }
        }
    }

    void builtInSecretsAreSettings()
    {
        QTemporaryDir appDir;
        theApp.m_strAppDir = appDir.path() + '/';
        // The database kind is changed below and put back at the end.
        const int savedKind = theApp.m_nDbKind;

        theApp.m_nDbKind = DbSqlServer;
        // The default user differs by kind: lower-case for DbSqlServer, upper-case for DbFirebird.
        QCOMPARE(theApp.DatabaseUser(), QString("korval"));
        theApp.m_nDbKind = DbFirebird;
        QCOMPARE(theApp.DatabaseUser(), QString("KORVAL"));
        {
            ScopedEnv noFile("KORVAL_DB_PASSWORD_FILE", (appDir.path() + "/none").toUtf8());
            ScopedEnv noEnv("KORVAL_DB_PASSWORD", QByteArray());
            // No password is built in.
            QCOMPARE(theApp.DatabasePassword(), QString());
            // With no password from any source, the local string still carries an empty Password
            // field.
            QCOMPARE(theApp.LocalFirebirdConnection(),
                     QString("Provider=SIBPROvider.2;Password=;User ID=korval;"
                             "Data Source=localhost:korval;Persist Security Info=True"));
        }
        // No built-in logon pair unless the file sets one.
        QCOMPARE(theApp.BuiltinLogonUser(), QString());
        QCOMPARE(theApp.BuiltinLogonPassword(), QString());
        // With no address set, only the https scheme is checked.
        QVERIFY(theApp.RemoteSupportAddress().startsWith("https://"));
        // The default file-database string points into the app folder, which ends in '/'.
        QCOMPARE(theApp.DefaultAccessConnection(),
                 "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;Password=;"
                 "Data Source="
                     + theApp.m_strAppDir + "Korval.mdb");

        theApp.WriteIniString("database", "User", "owner");
        theApp.WriteIniString("database", "Password", "s3cret");
        theApp.WriteIniString("logon", "BuiltinUser", "admin2");
        theApp.WriteIniString("logon", "BuiltinPassword", "pw2");
        theApp.WriteIniString("support", "Address", "https://support.invalid/qs");
        // The User setting overrides the DbFirebird default.
        QCOMPARE(theApp.DatabaseUser(), QString("owner"));
        {
            ScopedEnv noFile("KORVAL_DB_PASSWORD_FILE", (appDir.path() + "/none").toUtf8());
            ScopedEnv noEnv("KORVAL_DB_PASSWORD", QByteArray());
            QCOMPARE(theApp.DatabasePassword(), QString("s3cret"));
            // The password from the settings now appears in the local string.
            QVERIFY(theApp.LocalFirebirdConnection().contains("Password=s3cret;"));
        }
        QCOMPARE(theApp.BuiltinLogonUser(), QString("admin2"));
        QCOMPARE(theApp.BuiltinLogonPassword(), QString("pw2"));
        QCOMPARE(theApp.RemoteSupportAddress(), QString("https://support.invalid/qs"));
        // A LocalConnection setting replaces the built string whole, with no password added.
        theApp.WriteIniString("database", "LocalConnection", "Provider=SIBPROvider.2;Data Source=h:x");
        QCOMPARE(theApp.LocalFirebirdConnection(), QString("Provider=SIBPROvider.2;Data Source=h:x"));

        theApp.m_nDbKind = savedKind;
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
