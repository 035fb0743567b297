#pragma once
// Database kinds and the texts that differ between them: date literals,
// money text and the day/month/Buddhist-year form of shown dates.
#include <QDate>
#include <QDateTime>
#include <QString>

enum DatabaseKind { DbAccess = 0, DbSqlServer = 1, DbOracle = 2, DbFirebird = 3 };

// Kind named by the provider of a connection string ("sqloledb",
// "msdaora", "sibprovider.2", anything else is the file database).
DatabaseKind DbKindFromConnection(const QString& connection);

// The SQL literal of a draw date for the kind; an unknown kind writes the
// file-database form "DateSerial(%Y,%m,%d)".
QString FormatDateLiteral(const QDate& date, int kind);
// The date a literal of any of the four forms names; invalid otherwise.
QDate DateFromLiteral(const QString& literal);
// A date as the file database keeps it, 'YYYY-MM-DD' with or without a
// time of day; invalid for any other text.
QDateTime DateTimeFromText(const QString& text);

// "1,234,567.50": thousands separated, cents only when not zero,
// truncated (not rounded) to whole cents; 64-bit so large totals keep a text.
QString FormatMoney(double amount);
// The same text rounded to the nearest satang: a stored amount read back
// just below its satang (0.29 reads 0.28999...) shows as it was stored.
QString FormatMoneyToSatang(double amount);

// "16/01/2548": day, month, Gregorian year + 543.
QString FormatBuddhistDate(const QDate& date);

// An INSERT of several rows in one statement, the way every kind takes it:
// "<head> SELECT <values> [FROM <one-row table>] UNION ALL ..." with the
// values written once per row.
QString MultiRowInsert(const QString& head, const QString& values, int rows, int kind);

// "SELECT <columns> FROM <table> WHERE <condition>" that keeps the rows it
// reads locked until the transaction ends, as a change of them would: a
// change another connection makes meanwhile waits for this transaction,
// so what is read is what this transaction goes on to change. The file
// database's writers already keep the whole file: its text locks nothing.
QString LockingSelect(const QString& columns, const QString& table, const QString& condition, int kind);
