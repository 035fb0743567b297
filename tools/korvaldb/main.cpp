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

#include <cstdio>
#include <stdexcept>

#include <sys/stat.h>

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

int MakeSqlite(const QStringList& args)
{
    if (args.size() != 1)
        return Usage();
    const QString file = QFileInfo(args.first()).absoluteFilePath();
    const QFileInfo existing(file);
    if (existing.isDir()) {
        Err() << "korvaldb: " << file << " is a folder, not a database file; nothing was made\n";
        return 1;
    }
    if (existing.exists()) {
        // Kept as the program's database only when the program would open it.
        try {
            VerifySqliteFile(file, SqliteCheckDepth::Quick);
        } catch (const DbError& e) {
            Err() << "korvaldb: " << file
                  << " exists but is not a database of the program, or a damaged one; it is kept as it is "
                     "and nothing was made\n"
                  << e.ErrorMessage() << ": " << e.Description() << "\n";
            return 1;
        }
        Out() << "Kept the existing database " << file << "\n";
        return 0;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        OwnerOnlyFiles ownerOnly;
        CreateSqliteDatabase(file, FindScript(QStringLiteral("sqlite.sql")));
    }
    Out() << "Created the database " << file << "\n";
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
    // Such a name would make a database no one can name again by hand.
    for (qsizetype i = 0; i < database.size(); ++i) {
        if (database.at(i).category() == QChar::Other_Control) {
            Err() << "korvaldb: the database name holds a control character (U+"
                  << QString::number(database.at(i).unicode(), 16).rightJustified(4, u'0').toUpper() << " at "
                  << i + 1 << "); it is refused and nothing was made\n";
            return 1;
        }
    }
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
