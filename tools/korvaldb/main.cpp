// korvaldb: makes the databases the program expects, from the schema
// scripts in db/. An existing database is never touched; anything else
// at the path is an error.
//
//   korvaldb sqlite <file>
//   korvaldb firebird <host:alias-or-path> [--user U]
//
// The Firebird user defaults to $KORVAL_DB_USER, else korval; the password
// is $KORVAL_DB_PASSWORD, else the local server's password file
// ($KORVAL_DB_PASSWORD_FILE, else /etc/korvala/korval.password). It is
// never taken from the command line, which every local account can read.
#include "core/DataAccess.h"
#include "core/DatabasePassword.h"
#include "core/SchemaScript.h"
#include "core/SqliteFileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// The database holds the operators' password hashes: every file made while
// this lives (the database, its journal, the name it is built under) is
// readable by its owner only. SQLite gives the -wal and -shm files it makes
// later the mode of the database file.
class OwnerOnlyFiles {
public:
    OwnerOnlyFiles() : m_old(::umask(077)) {}
    ~OwnerOnlyFiles() { ::umask(m_old); }
    OwnerOnlyFiles(const OwnerOnlyFiles&) = delete;
    OwnerOnlyFiles& operator=(const OwnerOnlyFiles&) = delete;

private:
    mode_t m_old;
};

int Usage()
{
    Err() << "usage: korvaldb sqlite <file>\n"
             "       korvaldb firebird <host:alias-or-path> [--user U]\n"
             "The password is $KORVAL_DB_PASSWORD, else the password file\n"
             "($KORVAL_DB_PASSWORD_FILE, else /etc/korvala/korval.password).\n";
    Err().flush();
    return 2;
}

// Beside the executable (bin/db/), else in the source tree.
QString FindScript(const QString& name)
{
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/db/") + name,
        QStringLiteral(KORVAL_SOURCE_DIR "/db/") + name,
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    throw std::runtime_error(QStringLiteral("schema script %1 not found in %2")
                                 .arg(name, candidates.join(QStringLiteral(", ")))
                                 .toStdString());
}

// The name as a terminal can show it: a control character (an escape
// sequence would rewrite what the screen shows) as \xHH, and so a backslash
// as two.
QString Shown(const QString& name)
{
    QString shown;
    for (const QChar c : name) {
        if (c == u'\\')
            shown += QLatin1String("\\\\");
        else if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Such a name would make a database no one can name again by hand: it is
// refused before anything is looked at under it.
bool RefusedName(const char* what, const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).category() == QChar::Other_Control) {
            Err() << "korvaldb: the " << what << " holds a control character (U+"
                  << QString::number(name.at(i).unicode(), 16).rightJustified(4, u'0').toUpper() << " at " << i + 1
                  << "): " << Shown(name) << "; it is refused and nothing was made\n";
            return true;
        }
    }
    return false;
}

// What lies at the path when it is no regular file.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "no regular file";
}

int NotAFile(const QString& file, mode_t mode)
{
    Err() << "korvaldb: " << file << " is " << KindOf(mode)
          << ", not a database file; it is kept as it is and nothing was made\n";
    return 1;
}

int Replaced(const QString& file)
{
    Err() << "korvaldb: " << file
          << " was replaced by another file while korvaldb looked at it; it is kept as it is and nothing was "
             "made; run korvaldb again\n";
    return 1;
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int NotOurs(const QString& file, const QString& detail)
{
    Err() << "korvaldb: " << file
          << " exists but is not a database of the program; it is kept as it is and nothing was made\n"
          << detail << "\n";
    return 1;
}

int CannotRead(const QString& file, int error)
{
    Err() << "korvaldb: " << file << " cannot be read: " << SystemError(error)
          << "; it is kept as it is and nothing was made\n";
    return 1;
}

int MakeSqlite(const QStringList& args)
{
    if (args.size() != 1)
        return Usage();
    const QString file = QFileInfo(args.first()).absoluteFilePath();
    if (RefusedName("file name", file))
        return 1;
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            Err() << "korvaldb: cannot look at " << file << ": " << SystemError(error) << "; nothing was made\n";
            return 1;
        }
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            OwnerOnlyFiles ownerOnly;
            CreateSqliteDatabase(file, FindScript(QStringLiteral("sqlite.sql")));
        }
        Out() << "Created the database " << file << "\n";
        return 0;
    }
    // A pipe, a socket or a device is never opened: opening a pipe for
    // reading waits for a writer that may never come.
    if (!S_ISREG(st.st_mode))
        return NotAFile(file, st.st_mode);
    // Opened without waiting, should the path name a pipe by now, and what
    // was opened is looked at once more. The descriptor stays open until
    // the tool ends: closing one of the file's drops every lock this
    // process holds on it, the engine's among them.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return CannotRead(file, errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        return CannotRead(file, errno);
    }
    if (!S_ISREG(opened.st_mode))
        return NotAFile(file, opened.st_mode);
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        return Replaced(file);

    // A file of a header's length that does not begin as every database
    // does (a text file, say) is none, not a damaged one.
    static const char kMagic[] = "SQLite format 3";  // with its closing zero: 16 bytes
    char header[100];
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    if (got < 0) {
        return CannotRead(file, errno);
    }
    if (got == ssize_t(sizeof header) && std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return NotOurs(file, NotOurFileCaption() + QStringLiteral(": ") + NotOurFileText(file)
                                 + QStringLiteral("\n(no database header)"));

    // Kept as the program's database only when the program would open it:
    // the check of the start-up that cannot vouch for the file, which
    // compares every index with its table and the free pages with the
    // pages in use.
    try {
        VerifySqliteFile(file, SqliteCheckDepth::Full);
    } catch (const DbError& e) {
        const QString detail = e.ErrorMessage() + QStringLiteral(": ") + e.Description();
        if (e.IsConflict()) {
            Err() << "korvaldb: " << file
                  << " is held by another process (a program is writing it, or keeps it locked for itself); it is "
                     "kept as it is and nothing was made; run korvaldb again once that program has let it go\n"
                  << detail << "\n";
            return 1;
        }
        if (e.ErrorMessage() == NotOurFileCaption())
            return NotOurs(file, detail);
        Err() << "korvaldb: " << file
              << " exists but is not a database of the program, or a damaged one; it is kept as it is "
                 "and nothing was made\n"
              << detail << "\n";
        return 1;
    }
    Out() << "Kept the existing database " << file << "\n";
    return 0;
}

int MakeFirebird(const QStringList& args)
{
    QString database;
    // As scripts/firebird.sh made the user; the environment and the file
    // keep the password off the command line, where every process may read it.
    QString user = qEnvironmentVariable("KORVAL_DB_USER", QStringLiteral("korval"));
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (!arg.startsWith(QLatin1String("--")) && database.isEmpty())
            database = arg;
        else
            return Usage();
    }
    if (database.isEmpty())
        return Usage();
    if (RefusedName("database name", database))
        return 1;
    const QString password = LocalServerPassword();
    if (FirebirdDatabaseExists(database, user, password)) {
        Out() << "Kept the existing database " << database << "\n";
        return 0;
    }
    CreateFirebirdDatabase(database, user, password, FindScript(QStringLiteral("firebird.sql")));
    Out() << "Created the database " << database << "\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString kind = args.takeFirst();
    try {
        if (kind == QLatin1String("sqlite"))
            return MakeSqlite(args);
        if (kind == QLatin1String("firebird"))
            return MakeFirebird(args);
        return Usage();
    } catch (const std::exception& e) {
        Err() << "korvaldb: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}
