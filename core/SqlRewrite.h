#pragma once
// The few places where the program's statement texts need a hand to run
// on the file database, and the table a single-table SELECT reads.
#include <QString>
#include <QStringList>

namespace SqlRewrite {

// The table `limit` is named bare in the program's statements, where SQLite
// takes LIMIT as a keyword: quote it wherever it stands as a table name
// (after FROM, INTO, UPDATE, JOIN, TABLE, a comma of a FROM list, or before
// a '.'), never inside literals or where it starts a LIMIT clause.
QString QuoteLimitTable(const QString& sql);

// The server's own CHAR_LENGTH for the program's LEN( calls: the server
// runs its built-in several times faster than a stored function, which
// matters in a report that groups a season's lines by length. Literals,
// quoted names and qualified names are left alone.
QString BuiltinLength(const QString& sql);

// "execute procedure <name> <args>": the name and the argument expressions
// as written (split at top-level commas, outer parentheses dropped).
bool ParseExecuteProcedure(const QString& sql, QString* name, QStringList* args);

// The one table of "select ... from <table> [alias] ...", its name without
// quotes; empty when the statement reads no table or more than one.
QString SingleTableOf(const QString& sql);

}  // namespace SqlRewrite
