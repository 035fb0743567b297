/*
 * Builds a new database from a schema script, as an SQLite file or on a Firebird server through
 * fbclient, throwing std::runtime_error with the engine's text on failure. The SQLite path makes
 * an exclusive partial file, runs the whole script in one transaction, and renames the file into
 * place only after it succeeds. The Firebird path splits the script first, creates the database,
 * attaches again with UTF8 as the connection character set, and runs each statement in its own
 * transaction.
 */
#include "core/SchemaScript.h"

#include "core/SqliteExtensions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ibase.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QString ReadScript(const QString& scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read the schema script %1: %2").arg(scriptPath, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// --- Firebird through fbclient ---------------------------------------------

QString StatusText(const ISC_STATUS* status)
{
    QStringList parts;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    // fb_interpret moves the cursor through the status vector and returns each message's length; a
    // zero length ends the list, and the messages are joined one per line.
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        parts << QString::fromUtf8(buffer);
    return parts.join('\n');
}

// A quoted SQL string: the value cannot end the literal early.
QByteArray Quoted(const QString& value)
{
    QString text = value;
    // Each single quote is doubled: the value it's becomes 'it''s'.
    text.replace('\'', QLatin1String("''"));
    return "'" + text.toUtf8() + "'";
}

class FirebirdAttachment {
public:
    FirebirdAttachment() = default;
    FirebirdAttachment(const FirebirdAttachment&) = delete;
    FirebirdAttachment& operator=(const FirebirdAttachment&) = delete;
    ~FirebirdAttachment() { Detach(); }

    // Attaches with the UTF8 connection character set, so Thai text in
    // statements arrives as written. Returns false with the status filled.
    bool Attach(const QString& hostAndPath, const QString& user, const QString& password, ISC_STATUS* status)
    {
        // The parameter buffer starts with its version byte, then holds each item as tag, one
        // length byte and the bytes; that single length byte is why name and password are cut to
        // 255 bytes.
        std::string dpb(1, char(isc_dpb_version1));
        auto add = [&dpb](char tag, const QByteArray& value) {
            dpb += tag;
            dpb += char(value.size());
            dpb.append(value.constData(), size_t(value.size()));
        };
        add(isc_dpb_user_name, user.toUtf8().left(255));
        add(isc_dpb_password, password.toUtf8().left(255));
        add(isc_dpb_lc_ctype, "UTF8");
        const QByteArray path = hostAndPath.toUtf8();
        return isc_attach_database(status, short(path.size()), path.constData(), &m_db, short(dpb.size()), dpb.data())
               == 0;
    }

    // Runs one statement in a transaction of its own and commits it.
    void Execute(const QByteArray& sql)
    {
        ISC_STATUS_ARRAY status;
        isc_tr_handle tr = 0;
        // A fresh transaction handle of 0 per call, so a failing statement cannot undo the ones
        // committed before it.
        if (isc_start_transaction(status, &tr, 1, &m_db, 0, nullptr))
            Fail(StatusText(status));
        // A refused commit leaves the transaction open: it is rolled back,
        // or the attachment could not be closed.
        if (isc_dsql_execute_immediate(status, &m_db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr)
            || isc_commit_transaction(status, &tr)) {
            const QString text = StatusText(status);
            ISC_STATUS_ARRAY ignored;
            // The rollback's own status is discarded so that the message thrown is the one of the
            // statement or commit that failed.
            isc_rollback_transaction(ignored, &tr);
            Fail(text);
        }
    }

    void Drop()
    {
        ISC_STATUS_ARRAY status;
        if (isc_drop_database(status, &m_db))
            Fail(StatusText(status));
        m_db = 0;
    }

    void Detach()
    {
        if (m_db) {
            ISC_STATUS_ARRAY status;
            isc_detach_database(status, &m_db);
            m_db = 0;
        }
    }

    isc_db_handle* Handle() { return &m_db; }

private:
    isc_db_handle m_db = 0;
};

}  // namespace

// --- SQLite ----------------------------------------------------------------

void CreateSqliteDatabase(const QString& file, const QString& scriptPath)
{
    // An existing database is refused before anything is made, so it is never overwritten.
    if (QFileInfo::exists(file))
        Fail(QStringLiteral("The database file %1 exists already").arg(file));
    const QByteArray script = ReadScript(scriptPath).toUtf8();

    // Built under another name and renamed at the end, so a failing script
    // never leaves a half-made database where the program looks for one.
    const QString partial = file + QStringLiteral(".part");
    // Made here, never taken over: a file of that name is someone's, and
    // only the one made here is removed when the script fails.
    {
        // O_EXCL makes the create fail when the partial name exists instead of opening that file;
        // the descriptor only claims the name and is closed at once, and SQLite then opens the
        // same empty file.
        const int fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            Fail(error == EEXIST ? QStringLiteral("%1 exists already and was not made by this run: it is kept as it is; "
                                                  "remove or rename it, then run again")
                                       .arg(partial)
                                 : QStringLiteral("Cannot create %1: %2")
                                       .arg(partial, QString::fromLocal8Bit(std::strerror(error))));
        }
        ::close(fd);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(partial.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // On failure sqlite3_open_v2 may still hand back a handle, which must be closed; with no
        // handle there is no message to ask for.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        QFile::remove(partial);
        Fail(QStringLiteral("Cannot create %1: %2").arg(file, text));
    }
    InstallSqliteExtensions(db);
    char* err = nullptr;
    // The script runs between BEGIN and COMMIT so a failure part-way applies none of it; each step
    // runs only when the one before succeeded, and err holds the first failure's message.
    int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, &err);
    const QString text = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        QFile::remove(partial);
        Fail(QStringLiteral("%1: %2").arg(QFileInfo(scriptPath).fileName(), text));
    }
    // QFile::rename does not replace an existing file, so a database made at the target meanwhile
    // is kept and the partial one removed.
    if (!QFile::rename(partial, file)) {
        QFile::remove(partial);
        Fail(QStringLiteral("Cannot create %1").arg(file));
    }
}

// --- Firebird --------------------------------------------------------------

QStringList SplitFirebirdScript(const QString& script)
{
    // SET TERM changes the statement terminator, so bodies containing semicolons can be written;
    // COMMIT lines are matched only to be dropped.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const int n = int(script.size());
    int i = 0;
    // Runs at each terminator and at the end. Example with terminator ';': 'SET TERM ^ ;' ends at
    // ';' as 'SET TERM ^', so '^' ends statements until 'SET TERM ; ^' switches back; empty pieces
    // are ignored.
    auto finish = [&]() {
        const QString statement = current.trimmed();
        current.clear();
        if (statement.isEmpty())
            return;
        const QRegularExpressionMatch term = setTerm.match(statement);
        if (term.hasMatch())
            terminator = term.captured(1);
        else if (!commit.match(statement).hasMatch())
            statements << statement;
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            while (i < n && script[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            const int end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            // A space stands in for the block comment so the words on either side do not join; an
            // unclosed comment runs to the end of the script.
            current += ' ';
            continue;
        }
        if (c == '\'' || c == '"') {
            // A quoted text or name runs to the closing quote; a doubled
            // quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // The quoted part is copied whole, so a terminator inside it never ends the statement;
            // an unclosed quote takes the rest of the script.
            current += script.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator) {
            finish();
            i += int(terminator.size());
            continue;
        }
        current += c;
        ++i;
    }
    finish();
    return statements;
}

void CreateFirebirdDatabase(const QString& hostAndPath, const QString& user, const QString& password,
                            const QString& scriptPath)
{
    // Read and split before the database is created, so an unreadable script leaves nothing on the
    // server.
    const QStringList statements = SplitFirebirdScript(ReadScript(scriptPath));

    FirebirdAttachment attachment;
    {
        ISC_STATUS_ARRAY status;
        isc_tr_handle tr = 0;
        const QByteArray create = "CREATE DATABASE " + Quoted(hostAndPath) + " USER " + Quoted(user) + " PASSWORD "
                                  + Quoted(password) + " PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
        if (isc_dsql_execute_immediate(status, attachment.Handle(), &tr, 0, create.constData(), SQL_DIALECT_V6,
                                       nullptr))
            Fail(StatusText(status));
        // The attachment of CREATE DATABASE has no connection character set.
        attachment.Detach();
    }
    ISC_STATUS_ARRAY status;
    if (!attachment.Attach(hostAndPath, user, password, status))
        Fail(StatusText(status));
    // The first failing statement drops the whole database, then its error is thrown with the
    // statement's first 200 characters; a failing drop is ignored so the statement's own error is
    // the one reported.
    for (const QString& statement : statements) {
        try {
            attachment.Execute(statement.toUtf8());
        } catch (const std::runtime_error& e) {
            const QString reason = QString::fromUtf8(e.what());
            try {
                attachment.Drop();
            } catch (const std::runtime_error&) {
            }
            Fail(QStringLiteral("%1\n%2").arg(reason, statement.left(200)));
        }
    }
}

bool FirebirdDatabaseExists(const QString& hostAndPath, const QString& user, const QString& password)
{
    FirebirdAttachment attachment;
    ISC_STATUS_ARRAY status;
    if (attachment.Attach(hostAndPath, user, password, status))
        return true;
    // status[1] holds the first error code of the vector: an I/O error is taken as no database at
    // the path, any other code is thrown.
    if (status[1] == isc_io_error)
        return false;
    Fail(StatusText(status));
}

void DropFirebirdDatabase(const QString& hostAndPath, const QString& user, const QString& password)
{
    FirebirdAttachment attachment;
    ISC_STATUS_ARRAY status;
    if (!attachment.Attach(hostAndPath, user, password, status))
        Fail(StatusText(status));
    attachment.Drop();
}
