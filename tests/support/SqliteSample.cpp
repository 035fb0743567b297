#include "SqliteSample.h"

#include "core/SchemaScript.h"

#include <QFile>
#include <sqlite3.h>

namespace {

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
}

}  // namespace

void MakeSqliteSample(const QString& file, int lines)
{
    CreateSqliteDatabase(file, QStringLiteral(KORVAL_SOURCE_DIR "/db/sqlite.sql"));
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(file));
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                       "values(?,?,?,?,?,?,?,?,0,?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < lines; ++i) {
        const QByteArray date = QByteArray("2005-01-") + QByteArray::number(10 + i % 10);
        const QByteArray oprno = QByteArray("PC") + QByteArray::number(i % 8);
        const QByteArray digit = QByteArray::number((i * 7919) % 1000).rightJustified(3, '0');
        sqlite3_bind_text(insert, 1, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, oprno.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, 1 + i % 40);
        sqlite3_bind_int(insert, 4, i);
        sqlite3_bind_text(insert, 5, digit.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, 10 + i % 13);
        sqlite3_bind_double(insert, 7, i % 5);
        sqlite3_bind_double(insert, 8, i % 3);
        sqlite3_bind_int(insert, 9, 1 + i / 50);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db,
         "insert into sumtran(trandt,digit,uamnt,lamnt,tamnt) "
         "select trandt,digit,sum(amnt1),sum(amnt2),sum(amnt3) from trans group by trandt,digit");
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

void MakeSqliteSampleInLogMode(const QString& file, int lines)
{
    MakeSqliteSample(file, lines);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(file));
    Exec(db, "PRAGMA journal_mode=WAL");
    sqlite3_close(db);
}

qint64 CountOnFile(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}
