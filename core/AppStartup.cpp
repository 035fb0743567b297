/*
 * Prepares the run before and after the operator logs on. StartupDatabase settles the program
 * folder, copying the database and support folders off a CD-ROM when needed, then checks the
 * settings file and picks the connection string. It tests a remote server's port and probes the
 * database with one open and close, falling back to the local database when either fails.
 * AfterLogon then writes the draw-date literal in that database's dialect, opens the connection,
 * sets the operator code, seeds the day's sumtran rows and closes again. StartupDatabase must run
 * first: it sets m_strAppDir, m_strConnection and m_nDbKind, which everything after relies on.
 */
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/MessageBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>

// The reachability test StartupDatabase applies to a remote host. It is held in a pointer, so
// assigning another function with the same signature changes the test without touching
// StartupDatabase.
int (*g_pfnMasterTest)(const QString& host, int port) = TestTcpConnect;

namespace {

// The operator code has a buffer of 20 characters, terminator included.
const int kComputerNameBuffer = 20;
const int kMasterPort = 3050;
// Upper bound, in milliseconds, on waiting for the TCP handshake in TestTcpConnect.
const int kConnectTimeoutMs = 3000;

// Adds one trailing '/' when missing. An empty string stays empty, so later concatenations still
// give names relative to the current folder.
QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// True only when statfs succeeds and reports an ISO 9660 or UDF file system. Any statfs failure
// counts as not being on a CD.
bool IsOnCdRom(const QString& folder)
{
    struct statfs st {};
    if (statfs(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    const auto type = static_cast<unsigned long>(st.f_type);
    return type == 0x9660UL /* ISO 9660 */ || type == 0x15013346UL /* UDF */;
}

// KORVAL_CD_COPY_DIR, when set, chooses the destination. Otherwise it is a korvala folder in the
// user's generic data location, always with a trailing slash.
QString CdCopyFolder()
{
    const QString fromEnv = qEnvironmentVariable("KORVAL_CD_COPY_DIR");
    if (!fromEnv.isEmpty())
        return WithSlash(fromEnv);
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + QStringLiteral("/korvala"));
}

// The name of the file in the folder that matches without regard to case.
QString FindFileNoCase(const QString& folder, const QString& name)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& file : files)
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return file;
    return QString();
}

// Files off a CD-ROM come read-only; the copies must be writable.
void MakeWritable(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser);
}

// Recreates the folder tree under the target. A file that fails to copy, for instance because the
// target already has it, is skipped without notice, and only copied files are made writable.
void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // E.g. from /cd/Report, the source /cd/Report/a/b.rtf gives the target to + "/a/b.rtf".
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (QFile::copy(source, target)) {
            MakeWritable(target);
        }
    }
}

}  // namespace

// --- computer name ------------------------------------------------------

QString CKorval2App::ReadComputerName(bool* fits)
{
    // fits is set when the name plus its terminator fits the 20-character buffer: 19 characters
    // fit, 20 do not.
    const QString name = QSysInfo::machineHostName();
    if (fits)
        *fits = name.size() < kComputerNameBuffer;
    return name;
}

QString CKorval2App::OperatorCodeFor(const QString& computerName)
{
    // Keeps at most 19 characters, leaving room for the terminator; e.g. a 25-character name loses
    // its last 6.
    return computerName.left(kComputerNameBuffer - 1);
}

// --- choosing the database ----------------------------------------------

bool CKorval2App::StartupDatabase(const QString& programFolder, const TellOperator& tell)
{
    // On a CD-ROM, m_strAppDir becomes the writable copy folder. From here on, IniPath and the
    // default database both point there rather than at the disc.
    m_strAppDir = CopyDatabaseFromCd(WithSlash(programFolder));

    // A settings file far past any real one is not taken as one: which
    // database to use would otherwise be guessed.
    QString settingsProblem;
    if (!IniFile(IniPath()).Check(&settingsProblem)) {
        tell(OperatorNotice::Message(settingsProblem, QStringLiteral("ผิดพลาด"), MB_OK | MB_ICONEXCLAMATION));
        return false;
    }

    const QString defaultConnection = DefaultAccessConnection();
    // A missing or empty setting means the file database beside the program.
    m_strConnection = ReadIniString(QStringLiteral("Database"), QStringLiteral("Connection"), QString());
    if (m_strConnection.isEmpty())
        m_strConnection = defaultConnection;

    // The kind is found on the lower-cased string; the string itself keeps
    // its letters, since file paths in it are case-sensitive here.
    m_nDbKind = DbKindFromConnection(m_strConnection.toLower());

    // For the Firebird kind written as host:alias, the host's port is tested first; e.g. Data
    // Source=SERVER1:korval tests SERVER1. Without a colon in the value, this machine's name is
    // put in front and saved.
    if (m_nDbKind == DbFirebird) {
        const ConnectionFields::Span ds = ConnectionFields(m_strConnection).ValueSpan(QStringLiteral("Data Source"));
        if (ds.start >= 0) {
            const int colon = m_strConnection.indexOf(u':', ds.start);
            // The colon must fall inside this value's span; a colon in a later field of the string
            // does not count.
            if (colon >= 0 && colon < ds.end) {
                const QString host = m_strConnection.mid(ds.start, colon - ds.start).trimmed();
                if (!g_pfnMasterTest(host, kMasterPort)) {
                    tell(FallbackWarning());
                    try {
                        m_strConnection = LocalFirebirdConnection();
                    } catch (const DbError& e) {
                        tell(OperatorNotice::Error(e, MB_OK));
                        tell(CannotConnect());
                        return false;
                    }
                    // The local string may name another kind, so the kind is read again, here from
                    // the string as it stands.
                    m_nDbKind = DbKindFromConnection(m_strConnection);
                }
            } else {
                // A bare alias or path names this machine's server.
                m_strConnection.insert(ds.start, ReadComputerName() + u':');
                // The run goes on with the completed string; the operator
                // learns that the next start will have to complete it again.
                if (!WriteIniString(QStringLiteral("database"), QStringLiteral("Connection"), m_strConnection))
                    tell(SettingsNotSaved());
            }
        }
    }

    // Created on the first start-up and reused if it already exists.
    if (!g_pConnection)
        g_pConnection = new Connection;
    try {
        // Only a probe: open and close at once prove the string and credentials work, and
        // AfterLogon opens the connection again for the run.
        try {
            g_pConnection->Open(m_strConnection, DatabaseUser(), DatabasePassword());
            g_pConnection->Close();
            for (const OperatorNotice& notice : FileCheckNotices())
                tell(notice);
        } catch (const DbError& e) {
            // The same fall-back as OpenConnection, except that the local database is opened
            // through the one-argument Open. It is also closed again once the kind has been
            // updated.
            QString local;
            try {
                local = LocalFirebirdConnection();
            } catch (const DbError&) {
            }
            tell(OperatorNotice::Error(FallingBackFrom(e, m_strConnection, local), MB_OK));
            tell(FallbackWarning());
            try {
                m_strConnection = local.isEmpty() ? LocalFirebirdConnection() : local;
                g_pConnection->Open(m_strConnection);
            } catch (const DbError&) {
                tell(CannotConnect());
                return false;
            }
            m_nDbKind = DbKindFromConnection(m_strConnection);
            g_pConnection->Close();
        }
    } catch (const std::exception& e) {
        tell(OperatorNotice::Message(QString::fromLocal8Bit(e.what()), QString(), MB_ICONERROR));
        if (g_pConnection->IsOpen())
            g_pConnection->Close();
        return false;
    }

    m_strRestrictedDigits.clear();
    return true;
}

// --- after the logon ----------------------------------------------------

void CKorval2App::AfterLogon(const QDate& drawDate, const QString& computerName, const TellOperator& tell)
{
    // Set before OpenConnection. If that falls back to another kind, it re-derives the date from
    // this literal unless m_dtTrandt already holds a valid date, since m_dtTrandt is only set
    // below.
    m_strTrandt = FormatDateLiteral(drawDate, m_nDbKind);
    for (const OperatorNotice& notice : OpenConnection())
        tell(notice);
    // Only a warning: the operator code is still cut to 19 characters by OperatorCodeFor.
    if (computerName.size() >= kComputerNameBuffer)
        tell(OperatorNotice::Message(QStringLiteral("ชื่อเครื่องของคุณมีความยาวมากกว่า 20 ตัวอักษร\n"
                                                    "ซึ่งอาจจะทำให้การป้อนข้อมูลผิดพลาดได้"),
                                     QStringLiteral("คำเตือน"), MB_OK));
    m_strOprno = OperatorCodeFor(computerName);
    m_nRateSet = 1;
    m_dtTrandt = QDateTime(drawDate, QTime(0, 0));
    // Start-up goes on: the error is told, not thrown.
    try {
        // An error from the count query inside CreateSumTranForDate reaches this handler; an
        // insert error is already told there.
        CreateSumTranForDate(tell);
    } catch (const DbError& e) {
        tell(OperatorNotice::Error(e, MB_OK));
    }
    // Start-up work ends with the connection closed; later work opens it when needed, as
    // CloseBettingItemText does.
    CloseConnection();
}

// Only for a localhost connection; otherwise it returns an empty string. It opens the connection
// just for the query when it was closed and restores that state afterwards. A status starting with
// 'Y' picks the first label; anything else, including no row or a failed query, picks the second.
QString CKorval2App::CloseBettingItemText(const TellOperator& tell)
{
    if (!m_strConnection.toLower().contains(QLatin1String("localhost")))
        return QString();
    const bool wasOpen = g_pConnection && g_pConnection->IsOpen();
    if (!wasOpen) {
        for (const OperatorNotice& notice : OpenConnection())
            tell(notice);
    }
    QString status;
    try {
        status = QueryScalarString(QStringLiteral("SELECT CLOSED FROM TCLOSED WHERE TRANDT=%1").arg(m_strTrandt));
    } catch (const DbError& e) {
        tell(OperatorNotice::Error(e, MB_OK));
    }
    if (!wasOpen)
        CloseConnection();
    return status.startsWith(u'Y') ? QStringLiteral("เปิดรับข้อมูล") : QStringLiteral("ปิดรับข้อมูล");
}

void CKorval2App::CreateSumTranForDate(const TellOperator& tell)
{
    // Any row already present for the draw date means the day is seeded and nothing is inserted,
    // so repeated calls never duplicate the digits.
    int count = 0;
    {
        Recordset rs;
        rs.Open(QStringLiteral("Select Count(*) From sumtran Where trandt = %1").arg(m_strTrandt), g_pConnection,
                CursorType::ForwardOnly);
        // A result with no row leaves count at 0, which leads to the insert.
        if (!(rs.IsBOF() && rs.IsEOF()))
            count = GetFieldLong(rs, 0);
        rs.Close();
    }
    if (count != 0)
        return;
    try {
        // Gives every digit in presum a row for the draw date with zero amounts; the date goes in
        // as the dialect's literal.
        g_pConnection->Execute(
            QStringLiteral("Insert Into sumtran(trandt,digit,uamnt,lamnt,tamnt) Select %1,digit,0,0,0 from presum")
                .arg(m_strTrandt));
    } catch (const DbError& e) {
        tell(OperatorNotice::Error(e, MB_OK));
    }
}

// --- free functions -----------------------------------------------------

QString CopyDatabaseFromCd(const QString& folder)
{
    return CopyDatabaseFromCd(folder, IsOnCdRom(folder));
}

// Returns the folder unchanged when it is not on a CD. Otherwise it copies Korval.mdb (matched in
// any case) and the Report, report, db and help folders into the copy folder, and returns that
// folder with its trailing slash.
QString CopyDatabaseFromCd(const QString& folder, bool onCdRom)
{
    if (!onCdRom)
        return folder;
    const QString target = CdCopyFolder();
    QDir().mkpath(target);

    static const QString kDatabase = QStringLiteral("Korval.mdb");
    const QString source = FindFileNoCase(folder, kDatabase);
    // An existing copy holds the user's data: it is never replaced.
    if (!source.isEmpty() && FindFileNoCase(target, kDatabase).isEmpty()) {
        const QString copy = target + kDatabase;
        // Like every database file: it holds the operators' password
        // hashes, for the owner's eyes only.
        if (QFile::copy(folder + source, copy))
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The program also looks for its templates and schema scripts in its folder.
    for (const char* sub : {"Report", "report", "db", "help"}) {
        const QString name = QString::fromLatin1(sub);
        // A folder already present at the target is left as it is; nothing from the disc is merged
        // into it.
        if (QFileInfo(folder + name).isDir() && !QFileInfo::exists(target + name))
            CopyTree(folder + name, target + name);
    }
    return target;
}

// Returns 1 when a TCP connection to an IPv4 host and port completes within kConnectTimeoutMs,
// otherwise 0. An empty host, a port outside 1..65535 or a failed lookup also give 0.
int TestTcpConnect(const QString& host, int port)
{
    if (host.isEmpty() || port <= 0 || port > 65535)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const QByteArray name = host.toUtf8();
    // A name starting with a letter is looked up, taking the first IPv4 result. Anything else must
    // parse as a numeric IPv4 address, e.g. 192.168.1.5.
    if (host.front().isLetter()) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
            return 0;
        // The address is copied out before freeaddrinfo releases the list it came from.
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    } else if (inet_aton(name.constData(), &address.sin_addr) == 0) {
        return 0;
    }

    // Non-blocking, so connect returns at once and poll bounds the wait.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    int connected = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        connected = 1;
    } else if (errno == EINPROGRESS) {
        // A host that drops the packets would otherwise hold start-up for minutes.
        pollfd poller{fd, POLLOUT, 0};
        int ready;
        // The wait is retried when a signal interrupts it; a timeout gives ready 0 and leaves
        // connected at 0.
        do
            ready = poll(&poller, 1, kConnectTimeoutMs);
        while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT only says the attempt has finished; SO_ERROR tells whether it succeeded or was
        // refused.
        if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            connected = 1;
    }
    // The socket is closed either way: only reachability is reported, and no connection is kept.
    close(fd);
    return connected;
}
