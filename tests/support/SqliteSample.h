#pragma once
// A real file database for tests and benches that need size: the delivered
// schema, the given number of bet lines (ten draws, eight computers, a
// thousand numbers) and their number totals; no write-ahead log beside it.
#include <QString>

void MakeSqliteSample(const QString& file, int lines);

// The same as the program leaves it after a clean close: in write-ahead-log
// mode, no log beside it, readable by its owner only.
void MakeSqliteSampleInLogMode(const QString& file, int lines);

// The first column of the first row of `sql` on the file, read on a
// connection of its own that only reads; -1 when there is none.
qint64 CountOnFile(const QString& file, const char* sql);
