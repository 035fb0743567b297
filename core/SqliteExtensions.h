#pragma once
// What the file database needs beyond plain SQLite so that the program's
// statements run on it as written: the functions (DateSerial, LEN,
// CHAR_LENGTH, ...), the selectable procedures used in FROM clauses
// (buydata(...), PLCUT(...)) and the executable procedures
// ("execute procedure calc_sum ...").
#include <QString>
#include <QStringList>
#include <string>

struct sqlite3;

// Registers the functions and table-valued procedures on one connection.
void InstallSqliteExtensions(sqlite3* db);

// The key the tod amounts of a number are booked under (TODKEY): its
// characters sorted ascending. `bytes` is the number as UTF-8.
void TodKeyOf(const char* bytes, int size, std::string& key);

// The file database's calc_sum as the two statements the engine runs
// itself (?1 the draw date): the zeroing, then the grouped booking. The
// procedure gets the same totals to the last bit in one read of the lines,
// and falls back on these where the rows hold what its read does not model.
extern const char* const kCalcSumZeroSql;
extern const char* const kCalcSumBookSql;

// Runs "execute procedure <name> <args>" on the file database. Returns
// the records affected; throws DbError for an unknown procedure or a
// failing statement.
int RunSqliteProcedure(sqlite3* db, const QString& name, const QStringList& args);
