#pragma once
// The program's own connection and recordset layer. The provider named in
// the connection string picks the engine: the file-database provider opens
// an SQLite file, SIBPROvider a Firebird server, SQLOLEDB and MSDAORA go
// through ODBC. Every failure is thrown as a DbError.
#include "core/Dialect.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

class DbError : public std::runtime_error {
public:
    DbError(const QString& description, const QString& errorMessage);
    // The database's own text of what went wrong.
    const QString& Description() const { return m_description; }
    // The short message text shown as the caption of the error box.
    const QString& ErrorMessage() const { return m_errorMessage; }

private:
    QString m_description;
    QString m_errorMessage;
};

// The type of a value as the callers see it, whatever the engine returned:
// whole numbers that fit 32 bits are Int32, dates are Date whether the
// engine keeps them as dates or as text in a date column.
enum class FieldType { Null, Int16, Int32, UInt8, Int64, Float, Double, Text, Date, DateTime, Other };

struct FieldValue {
    FieldType type = FieldType::Null;
    QVariant value;
    bool IsNull() const { return type == FieldType::Null; }
};

enum class CursorType { ForwardOnly, Static, Dynamic };

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database the connection string names. A non-empty user or
    // password replaces the one written in the string. Throws DbError,
    // also when the connection is already open.
    void Open(const QString& connectionString, const QString& user = {}, const QString& password = {});
    void Close();
    bool IsOpen() const;

    // The string of the last Open, as it was given.
    QString ConnectionString() const;
    DatabaseKind Kind() const;

    // Runs a statement that returns no rows; returns the records affected.
    int Execute(const QString& sql);
    // The same with values bound to the "?" placeholders of the statement:
    // the way to pass anything a person typed (names, passwords, texts).
    int Execute(const QString& sql, const QVariantList& params);

    // The underlying Qt connection (valid while open).
    QSqlDatabase Database() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Recordset;
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void Open(const QString& sql, Connection* connection, CursorType cursor = CursorType::ForwardOnly);
    // With values bound to the "?" placeholders (kept for Requery).
    void Open(const QString& sql, const QVariantList& params, Connection* connection,
              CursorType cursor = CursorType::ForwardOnly);
    void Close();
    bool IsOpen() const;

    bool IsBOF() const;
    bool IsEOF() const;
    // Moving past either end sets BOF/EOF; moving when already there, or
    // MoveFirst/MoveLast on an empty recordset, throws DbError.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Runs the statement again; the current row becomes the first.
    void Requery();
    // Deletes the current row from the table the statement reads.
    void Delete();

    int FieldCount() const;
    QString FieldName(int index) const;
    // The current row's column; throws DbError when there is no current row.
    FieldValue Field(int index) const;
    int RecordCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The one connection of the program, closed between commands.
extern Connection* g_pConnection;

QString GetFieldString(Recordset& rs, int column);
// Shows a database error and returns 0 instead of throwing.
int GetFieldLong(Recordset& rs, int column);
float GetFieldFloat(Recordset& rs, int column);
QString GetFieldText(Recordset& rs, int column);
