#pragma once
// Creates an empty Korvala database from a schema script of db/: the SQLite
// file from db/sqlite.sql, a Firebird database on a server from
// db/firebird.sql. Window-free; used by the database tool and the tests.
// Every failure is thrown as std::runtime_error with the database's text.
#include <QString>
#include <QStringList>

// Creates the file and runs the script on it. Refuses an existing file,
// and a file of the name it is built under (file.part), which is someone's;
// a failing script leaves no file behind.
void CreateSqliteDatabase(const QString& file, const QString& scriptPath);

// Creates "host:alias-or-path" (UTF8, page size 8192) as the user and runs
// the script statement by statement, each committed on its own. A failing
// statement drops the new database again.
void CreateFirebirdDatabase(const QString& hostAndPath, const QString& user, const QString& password,
                            const QString& scriptPath);

// True when the database can be attached; false when the server reports
// no such file; throws on any other failure (server down, wrong password).
bool FirebirdDatabaseExists(const QString& hostAndPath, const QString& user, const QString& password);

void DropFirebirdDatabase(const QString& hostAndPath, const QString& user, const QString& password);

// The statements of a Firebird script: comments removed, SET TERM obeyed,
// COMMIT statements left out (every statement is committed anyway).
QStringList SplitFirebirdScript(const QString& script);
