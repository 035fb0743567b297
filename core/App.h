#pragma once
// The application object: the state that outlives one screen (program
// folder, connection string and database kind, working draw date and its
// SQL literal, this computer's operator code, rate set, restricted digits),
// the settings helpers and the data-access helpers every screen uses.
// Window-free: the windows' start-up (main frame, logon) drives it.
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/IniFile.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Something the application object's start-up, logon or connection has to
// tell the operator: a database error (shown with its Thai advice) or a
// message. The engine shows nothing: it hands each notice to its caller,
// in the order the operator is to see them, and the windows show them
// (ShowNotice, core/ui/AppNotices.h).
struct OperatorNotice {
    std::optional<DbError> error;
    QString text;  // when there is no error
    QString caption;
    unsigned type = 0;  // MB_* flags (core/MessageBox.h)

    static OperatorNotice Error(const DbError& error, unsigned type);
    static OperatorNotice Message(const QString& text, const QString& caption, unsigned type);
};
using OperatorNotices = QList<OperatorNotice>;
// Hears each notice when it arises, so that the window shows it at the
// same point of the work as the step that raised it.
using TellOperator = std::function<void(const OperatorNotice&)>;

class CKorval2App {
public:
    CKorval2App();

    // --- fields, in their declared order -------------------------------
    QString m_strAppDir;            // program folder, ending in '/'
    QString m_strRestrictedDigits;  // typed in while running, never stored
    QString m_strConnection;        // connection string in use
    int m_nRateSet = 1;             // rate set (column suffix of rates)
    QString m_strTrandt;            // working draw date as SQL literal
    QString m_strOprno;             // this computer's name (operator code)
    QDateTime m_dtTrandt;           // working draw date, 00:00
    int m_nDbKind = DbAccess;       // DatabaseKind

    // --- settings file KORVAL.INI in m_strAppDir -----------------------
    QString IniPath() const;
    QString ReadIniString(const QString& section, const QString& key, const QString& def) const;
    int ReadIniInt(const QString& section, const QString& key, int def) const;
    // False when the file could not be written; it is then as it was.
    bool WriteIniString(const QString& section, const QString& key, const QString& value);
    bool WriteIniInt(const QString& section, const QString& key, int value);
    // Several keys in one write: all of them or none.
    bool WriteIniValues(const QList<IniValue>& values);

    // The database user: [database] User, else "korval" for SQL Server
    // and "KORVAL" otherwise.
    QString DatabaseUser() const;
    // The database password: $KORVAL_DB_PASSWORD, else [database] Password,
    // else (not for the file database) the password file of this machine's
    // setup (DatabasePassword.h); empty when none is set. Throws DbError
    // when the file is needed and cannot be read.
    QString DatabasePassword() const;
    // The local database string: [database] LocalConnection, else the
    // local server's alias korval with this machine's password
    // ($KORVAL_DB_PASSWORD, else its password file, else [database]
    // Password). Throws DbError when the file cannot be read.
    QString LocalFirebirdConnection() const;
    QString DefaultAccessConnection() const;  // file database in the program folder
    // The logon pair accepted without the operator table ([logon] BuiltinUser,
    // BuiltinPassword). There is none unless the file sets both keys.
    QString BuiltinLogonUser() const;
    QString BuiltinLogonPassword() const;
    // Download address of the remote-support tool ([support] Address).
    QString RemoteSupportAddress() const;

    // --- data access on g_pConnection ----------------------------------
    // Opens g_pConnection; when the configured database does not open,
    // switches the rest of the run to the local Firebird database. Shows
    // nothing: the notices say what to tell the operator (the error, the
    // fall-back warning and, when the local database failed as well and
    // the connection stays closed, that nothing could be reached).
    OperatorNotices OpenConnection();
    void CloseConnection();
    // These run on g_pConnection and throw DbError on failure, shown by
    // the caller once, at the edge of its command.
    //
    // Records affected.
    int ExecuteSQL(const QString& sql);
    // With values bound to the "?" placeholders (typed names, passwords).
    int ExecuteSQL(const QString& sql, const QVariantList& params);
    // The first column of the first row; 0 or empty when there is no row.
    int QueryScalarLong(const QString& sql);
    // Single precision, as the getter it reads through.
    double QueryScalarDouble(const QString& sql);
    // The same at full precision, for amounts.
    double QueryScalarAmount(const QString& sql);
    QString QueryScalarString(const QString& sql);
    // 30 December 1899 00:00 when there is no row; invalid for NULL/non-date.
    QDateTime QueryScalarDate(const QString& sql);
    int GetMaxCutOrder();
    // Rebuilds the number totals of the working draw; throws DbError after
    // a failure, which leaves them as they were. `running` hears true when
    // the rebuild starts and false when it ends, before a failure reaches
    // the caller: the window shows the wait cursor in between
    // (RecalcSumTran, core/ui/AppNotices.h, shows the failure).
    void RebuildDrawTotals(const std::function<void(bool running)>& running = {});

    // --- start-up, without windows -------------------------------------
    // The windowed start-up calls, in this order: ReadComputerName,
    // StartupDatabase, (frame, logon), AfterLogon, CloseBettingItemText.
    // Each leaves g_pConnection closed.
    //
    // This computer's full name; fits is false when it does not fit the
    // 20-character buffer of the operator code (19 characters and the
    // terminator), that is when it is 20 characters or longer.
    static QString ReadComputerName(bool* fits = nullptr);
    // The operator code kept for a name: the characters that fit.
    static QString OperatorCodeFor(const QString& computerName);
    // Each step tells what the operator is to hear through `tell`, at the
    // point where it arises.
    //
    // Chooses and test-opens the database (program folder, settings file,
    // kind, Firebird master test, fall-back). False ends the program.
    bool StartupDatabase(const QString& programFolder, const TellOperator& tell);
    // After the logon: draw-date literal, operator code (warning when the
    // name from ReadComputerName does not fit), rate set, zero number
    // totals for the date.
    void AfterLogon(const QDate& drawDate, const QString& computerName, const TellOperator& tell);
    // Text of the close/reopen-betting item, or empty when the connection
    // string does not name "localhost" (no item on this machine). Uses the
    // connection when it is open, else opens it and closes it again.
    QString CloseBettingItemText(const TellOperator& tell);
    // A failure of the count reaches the caller; one of the insert is told
    // and start-up goes on.
    void CreateSumTranForDate(const TellOperator& tell);
};

extern CKorval2App theApp;

// The configured database cannot be reached: the run goes on with the
// local one.
// What the check of a file database opened since the last call has to
// tell the operator (copies kept before a log was taken in).
OperatorNotices FileCheckNotices();

OperatorNotice FallbackWarning();
// The error of the configured database that the fall-back follows: when
// the disk of its file failed (or the file is gone) it also says where the
// lines go from now on, the local database by its name.
DbError FallingBackFrom(const DbError& why, const QString& configured, const QString& local);
// Neither the configured nor the local database opens.
OperatorNotice CannotConnect();

// What to tell the operator when a settings write failed, and what to check.
QString SettingsNotSavedText();
OperatorNotice SettingsNotSaved();

// g_pConnection opened for engine work and closed on every way out of it;
// what the open has to tell the operator waits in Notices() for the caller.
// The windows use ScopedConnection (core/ui/AppNotices.h), which shows it.
class ConnectionScope {
public:
    ConnectionScope() : m_notices(theApp.OpenConnection()) {}
    ~ConnectionScope() { theApp.CloseConnection(); }
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;
    bool IsOpen() const { return g_pConnection->IsOpen(); }
    // The connection this scope holds open.
    Connection& Get() const { return *g_pConnection; }
    const OperatorNotices& Notices() const { return m_notices; }

private:
    OperatorNotices m_notices;
};

// Copies the default database off a CD-ROM into the user's writable
// folder and returns the folder to use as program folder.
QString CopyDatabaseFromCd(const QString& folder);
// The same with the drive test decided by the caller; false returns the
// folder unchanged. The writable folder is $KORVAL_CD_COPY_DIR when set,
// else ~/.local/share/korvala/.
QString CopyDatabaseFromCd(const QString& folder, bool onCdRom);
// 1 when a TCP connection to host:port succeeds within a few seconds.
int TestTcpConnect(const QString& host, int port);
// The master-machine test StartupDatabase runs (TestTcpConnect); tests
// replace it to see whether, and with what, it was called.
extern int (*g_pfnMasterTest)(const QString& host, int port);
