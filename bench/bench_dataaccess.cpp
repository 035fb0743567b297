// What one statement costs through the data layer: 10,000 bet lines stored
// the way the bet entry stores them (the line, then its totals by
// update-then-insert), each statement committed on its own.
//
//   bench_dataaccess [lines] [firebird]
#include "tests/support/TestDb.h"

#include "core/App.h"
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace {

QString TodKey(QString digit)
{
    std::sort(digit.begin(), digit.end());
    return digit;
}

struct Counts {
    int statements = 0;
    int inserts = 0;
};

// Adds to the number's totals; a new number gets its row.
void Book(Counts& n, const QString& column, const QString& digit, double amount)
{
    const QString update = QStringLiteral("update sumtran set %1=%1+%2 where trandt=%3 and digit='%4'")
                               .arg(column, QString::asprintf("%0.2f", amount), theApp.m_strTrandt, digit);
    ++n.statements;
    if (theApp.ExecuteSQL(update) == 0) {
        ++n.statements;
        ++n.inserts;
        theApp.ExecuteSQL(QStringLiteral("insert into sumtran(trandt,digit,%1) values(%2,'%3',%4)")
                              .arg(column, theApp.m_strTrandt, digit, QString::asprintf("%0.2f", amount)));
    }
}

void Run(TestDb::Engine engine, int lines)
{
    auto db = TestDb::Create(engine);
    db->UseAsAppDatabase(QDate(2005, 1, 16));
    QRandomGenerator random(2005);
    Counts n;
    QElapsedTimer timer;
    timer.start();
    theApp.OpenConnection();
    const qint64 openMs = timer.elapsed();
    for (int i = 1; i <= lines; ++i) {
        const QString digit = QString::asprintf("%03u", random.bounded(1000u));
        const double upper = 10 * (1 + random.bounded(20));
        const double tod = 5 * random.bounded(4);
        theApp.ExecuteSQL(QStringLiteral("insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                                         "values(%1,'BENCH',1,%2,'%3',%4,0,%5,0,1)")
                              .arg(theApp.m_strTrandt)
                              .arg(i)
                              .arg(digit, QString::asprintf("%0.2f", upper), QString::asprintf("%0.2f", tod)));
        ++n.statements;
        Book(n, QStringLiteral("uamnt"), digit, upper);
        if (tod > 0)
            Book(n, QStringLiteral("tamnt"), TodKey(digit), tod);
    }
    const qint64 totalMs = timer.elapsed() - openMs;
    const int booked = theApp.QueryScalarLong(QStringLiteral("select count(*) from trans"));
    theApp.CloseConnection();

    std::printf("%s: %d lines (%d stored), %d statements (%d inserts of new totals)\n",
                engine == TestDb::Sqlite ? "sqlite" : "firebird", lines, booked, n.statements, n.inserts);
    std::printf("  open %lld ms; total %lld ms; %.3f ms per line; %.3f ms per statement\n", (long long)openMs,
                (long long)totalMs, double(totalMs) / lines, double(totalMs) / n.statements);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lines = 10000;
    bool firebird = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("firebird"))
            firebird = true;
        else if (args.at(i).toInt() > 0)
            lines = args.at(i).toInt();
    }
    try {
        Run(TestDb::Sqlite, lines);
        if (firebird)
            Run(TestDb::Firebird, lines);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_dataaccess: %s\n", e.what());
        return 1;
    }
    return 0;
}
