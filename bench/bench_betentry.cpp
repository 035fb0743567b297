// What one committed bet line costs, per entry format, on the SQLite file
// and on the Firebird server: through the bookkeeping (BetBook, one
// transaction per line), as the entry dialog commits it (closed-draw check
// and the line on the dialog's open connection), and the engine's floor:
// the same statements prepared once on the engine's own client (sqlite3
// C API; fbclient), one transaction per line. Prints mean and p99 per line.
//
//   bench_betentry [lines]
#include "bench/support/BenchPairs.h"
#include "tests/support/Fixture.h"
#include "tests/support/TestDb.h"

#include "betting/BetBook.h"
#include "betting/EntryRows.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/SqliteExtensions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <ibase.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <vector>

namespace {

// Per-line times in microseconds for one way of entry.
struct Stats {
    double mean = 0;
    double p99 = 0;
};

// Sorts the caller's vector in place, so the samples come back ordered; the mean is their plain
// average.
Stats Summarise(std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    Stats s;
    for (double v : us)
        s.mean += v;
    s.mean /= double(us.size());
    // The sample at 99 % of the sorted count, clamped to the last index: with 10 samples, 10 ×
    // 0.99 = 9.9 truncates to 9, the largest.
    s.p99 = us[std::min(us.size() - 1, size_t(double(us.size()) * 0.99))];
    return s;
}

// One entry format to time: the name is printed, format and the three field strings go to
// PlanEntry, and length is how many digits each random number has.
struct Case {
    const char* name;
    int format;
    int length;
    QStringList fields;
};

// Draws length random decimal digits; a number longer than three digits is replaced by
// BetBook::TodKey of it before use.
QString Number(QRandomGenerator& r, int length)
{
    QString n;
    for (int i = 0; i < length; ++i)
        n += QChar(u'0' + int(r.bounded(10u)));
    return length > 3 ? BetBook::TodKey(n) : n;
}

// The statements of one line, as the bookkeeping runs them.
template <class Floor>
void BookLine(Floor& f, const BetLine& l)
{
    // Values follow the insert's placeholders (oprno to poyno); trandt is already spliced into the
    // statement text.
    f.Exec(f.insert, {l.key.oprno, l.key.cusno, l.key.sqorder, l.digit, l.amounts.upper, l.amounts.lower, l.amounts.tod,
                      l.flag, l.key.poyno});
    const QString key = BetBook::TodKey(l.digit);
    // When the tod key equals the number itself, one totals row takes all three amounts; otherwise
    // upper and lower go to the number's row and tod to the key's row, two update-then-insert
    // bookings.
    if (key == l.digit) {
        f.Book(f.updAll, f.insAll, l.digit, {l.amounts.upper, l.amounts.lower, l.amounts.tod});
    } else {
        f.Book(f.updUl, f.insUl, l.digit, {l.amounts.upper, l.amounts.lower});
        f.Book(f.updTod, f.insTod, key, {l.amounts.tod});
    }
}

// The floor on the file: the sqlite3 C API on a handle of its own, each
// statement prepared once, one transaction per line.
struct Floor {
    // Opens its own handle on the same file, so the engine's floor does not share the program's
    // connection.
    explicit Floor(const TestDb& testDb) : file(bench::TargetOf(testDb))
    {
        // The program's own SQL functions (DateSerial) on the engine's handle.
        InstallSqliteExtensions(file.Handle());
        // The draw date is spliced into the SQL text as it stands, so every prepared statement is
        // bound to the current draw and only the remaining values are parameters.
        const QString t = theApp.m_strTrandt;
        insert = file.Prepare(
            QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                           "Values(%1,?,?,?,?,?,?,?,?,?)")
                .arg(t));
        updAll =
            file.Prepare(QStringLiteral("update sumtran set uamnt=uamnt + (?) ,lamnt=lamnt + (?) ,tamnt=tamnt + (?) "
                                        "where trandt=%1 and digit=?")
                             .arg(t));
        insAll = file.Prepare(
            QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt,tamnt) values(%1,?,?,?,?)").arg(t));
        updUl = file.Prepare(
            QStringLiteral("update sumtran set uamnt=uamnt + (?) ,lamnt=lamnt + (?) where trandt=%1 and digit=?")
                .arg(t));
        insUl = file.Prepare(QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt) values(%1,?,?,?)").arg(t));
        updTod =
            file.Prepare(QStringLiteral("update sumtran set tamnt=tamnt + (?) where trandt=%1 and digit=?").arg(t));
        insTod = file.Prepare(QStringLiteral("Insert Into SumTran(trandt,digit,tamnt) values(%1,?,?)").arg(t));
    }
    ~Floor()
    {
        // Finalizes all seven statements before the handle closes; sqlite3_finalize accepts a null
        // pointer as a no-op.
        for (sqlite3_stmt* s : {insert, updAll, insAll, updUl, insUl, updTod, insTod})
            sqlite3_finalize(s);
    }
    void Exec(sqlite3_stmt* q, const QVariantList& values)
    {
        // The statements stay prepared across lines, so each run starts with a reset; every
        // placeholder is then bound again.
        sqlite3_reset(q);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            // QString binds as text, double or float as a real, and anything else (integers,
            // flags) as a 64-bit integer.
            if (v.typeId() == QMetaType::QString) {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is destroyed at the end
                // of this loop iteration.
                sqlite3_bind_text(q, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                sqlite3_bind_double(q, i + 1, v.toDouble());
            } else {
                sqlite3_bind_int64(q, i + 1, v.toLongLong());
            }
        }
        // Any result but SQLITE_DONE, a busy lock included, ends the bench with the engine's
        // message.
        if (sqlite3_step(q) != SQLITE_DONE)
            qFatal("%s", sqlite3_errmsg(file.Handle()));
    }
    void Book(sqlite3_stmt* upd, sqlite3_stmt* ins, const QString& digit, const QVariantList& amounts)
    {
        Exec(upd, amounts + QVariantList{digit});
        // sqlite3_changes reports the rows of the update just run on this handle; zero means the
        // draw has no row for this number yet, so the insert follows with the digit first, as its
        // column list wants.
        if (sqlite3_changes(file.Handle()) == 0)
            Exec(ins, QVariantList{digit} + amounts);
    }
    void Line(const BetLine& l)
    {
        // BEGIN IMMEDIATE takes the write lock at the start, so the line and its totals commit
        // together or not at all.
        file.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        BookLine(*this, l);
        file.Exec(QStringLiteral("COMMIT"));
    }
    bench::SqliteFloor file;
    sqlite3_stmt *insert = nullptr, *updAll = nullptr, *insAll = nullptr, *updUl = nullptr, *insUl = nullptr,
                 *updTod = nullptr, *insTod = nullptr;
};

// The floor on Firebird: the client library itself, each statement
// prepared once, one transaction per line (the Qt driver cannot keep a
// prepared statement across transactions).
struct FbFloor {
    // One prepared statement: its handle, the input descriptor (calloc'd, freed in the
    // destructor), the buffers its parameters point into and their null indicators.
    struct Stmt {
        isc_stmt_handle handle = 0;
        XSQLDA* in = nullptr;
        std::vector<std::vector<char>> buffers;
        std::vector<short> nulls;
    };
    // One status vector shared by every client call; Check reads it after each.
    ISC_STATUS_ARRAY st{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    Stmt insert, updAll, insAll, updUl, insUl, updTod, insTod;

    void Check()
    {
        // Status [1, nonzero, ...] marks an error; fb_interpret formats its first message and
        // qFatal ends the bench.
        if (st[0] == 1 && st[1]) {
            char text[512];
            const ISC_STATUS* p = st;
            fb_interpret(text, sizeof text, &p);
            qFatal("firebird: %s", text);
        }
    }
    explicit FbFloor(const QString& connection)
    {
        // The database path is the Data Source value of the connection string, up to the next
        // semicolon.
        const QString path = QRegularExpression(QStringLiteral("Data Source=([^;]+)")).match(connection).captured(1);
        QByteArray dpb;
        // Parameter block: a version byte, then per item a tag, a one-byte length and the bytes; a
        // five-byte user name adds tag, 5 and the five bytes.
        dpb += char(isc_dpb_version1);
        for (auto [tag, value] : {std::pair{isc_dpb_user_name, TestDb::FirebirdUser().toUtf8()},
                                  std::pair{isc_dpb_password, TestDb::FirebirdPassword().toUtf8()}}) {
            dpb += char(tag);
            dpb += char(value.size());
            dpb += value;
        }
        const QByteArray file = path.toLocal8Bit();
        // A path length of 0 tells the client the path is null-terminated.
        isc_attach_database(st, 0, file.constData(), &db, short(dpb.size()), dpb.constData());
        Check();
        // Preparing needs a transaction handle, so one is opened for the prepares and committed at
        // the end of the constructor.
        Begin();
        const QString t = theApp.m_strTrandt;
        Prepare(insert,
                QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) "
                               "Values(%1,?,?,?,?,?,?,?,?,?)")
                    .arg(t));
        Prepare(updAll, QStringLiteral("update sumtran set uamnt=uamnt + (?) ,lamnt=lamnt + (?) ,tamnt=tamnt + (?) "
                                       "where trandt=%1 and digit=?")
                            .arg(t));
        Prepare(insAll,
                QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt,tamnt) values(%1,?,?,?,?)").arg(t));
        Prepare(updUl,
                QStringLiteral("update sumtran set uamnt=uamnt + (?) ,lamnt=lamnt + (?) where trandt=%1 and digit=?")
                    .arg(t));
        Prepare(insUl, QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt) values(%1,?,?,?)").arg(t));
        Prepare(updTod, QStringLiteral("update sumtran set tamnt=tamnt + (?) where trandt=%1 and digit=?").arg(t));
        Prepare(insTod, QStringLiteral("Insert Into SumTran(trandt,digit,tamnt) values(%1,?,?)").arg(t));
        Commit();
    }
    ~FbFloor()
    {
        // Drops each statement and frees its descriptor before detaching, since the statements
        // belong to the attachment.
        for (Stmt* s : {&insert, &updAll, &insAll, &updUl, &insUl, &updTod, &insTod}) {
            isc_dsql_free_statement(st, &s->handle, DSQL_drop);
            std::free(s->in);
        }
        isc_detach_database(st, &db);
    }
    void Begin()
    {
        // Read-write, read committed with record versions, and wait on a lock conflict instead of
        // failing at once; static since it never changes.
        static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_wait};
        isc_start_transaction(st, &tr, 1, &db, short(sizeof tpb), tpb);
        Check();
    }
    void Commit()
    {
        isc_commit_transaction(st, &tr);
        Check();
    }
    void Prepare(Stmt& s, const QString& sql)
    {
        isc_dsql_allocate_statement(st, &db, &s.handle);
        Check();
        const QByteArray text = sql.toUtf8();
        // Length 0 marks null-terminated text, 3 is the SQL dialect, and no output descriptor is
        // needed since these statements return no rows.
        isc_dsql_prepare(st, &tr, &s.handle, 0, text.constData(), 3, nullptr);
        Check();
        // Room for 20 parameters, more than the nine of the largest statement here; describe_bind
        // sets sqld to the real count.
        s.in = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(20)));
        s.in->version = SQLDA_VERSION1;
        s.in->sqln = 20;
        isc_dsql_describe_bind(st, &s.handle, 1, s.in);
        Check();
        s.buffers.resize(size_t(s.in->sqld));
        s.nulls.assign(size_t(s.in->sqld), 0);
        for (int i = 0; i < s.in->sqld; ++i) {
            XSQLVAR& v = s.in->sqlvar[i];
            // Two bytes beyond sqllen hold the length prefix a VARYING parameter needs; other
            // types use less of the buffer.
            s.buffers[size_t(i)].assign(size_t(v.sqllen) + 2, 0);
            v.sqldata = s.buffers[size_t(i)].data();
            // Setting the nullable bit makes the client read sqlind; every indicator stays 0, so
            // no parameter is ever sent as null.
            v.sqltype |= 1;
            v.sqlind = &s.nulls[size_t(i)];
        }
    }
    int Exec(Stmt& s, const QVariantList& values)
    {
        // values must hold at least sqld entries, in placeholder order.
        for (int i = 0; i < s.in->sqld; ++i) {
            XSQLVAR& v = s.in->sqlvar[i];
            // The nullable bit set in Prepare is masked off to get the plain type.
            switch (v.sqltype & ~1) {
            case SQL_VARYING: {
                const QByteArray b = values[i].toString().toUtf8();
                *reinterpret_cast<short*>(v.sqldata) = short(b.size());
                std::memcpy(v.sqldata + 2, b.constData(), size_t(b.size()));
                break;
            }
            case SQL_TEXT: {
                // A CHAR value is padded with spaces and exactly sqllen bytes are copied.
                const QByteArray b = values[i].toString().toUtf8().leftJustified(v.sqllen, ' ');
                std::memcpy(v.sqldata, b.constData(), size_t(v.sqllen));
                break;
            }
            case SQL_LONG:
                *reinterpret_cast<ISC_LONG*>(v.sqldata) = values[i].toInt();
                break;
            case SQL_SHORT:
                *reinterpret_cast<short*>(v.sqldata) = short(values[i].toInt());
                break;
            case SQL_INT64:
                *reinterpret_cast<ISC_INT64*>(v.sqldata) = values[i].toLongLong();
                break;
            case SQL_DOUBLE:
                *reinterpret_cast<double*>(v.sqldata) = values[i].toDouble();
                break;
            default:
                qFatal("parameter type %d", v.sqltype);
            }
        }
        isc_dsql_execute(st, &tr, &s.handle, 3, s.in);
        Check();
        static const char items[] = {isc_info_sql_records};
        char info[64];
        isc_dsql_sql_info(st, &s.handle, sizeof items, items, sizeof info, info);
        Check();
        int count = 0;
        // The reply begins with the records item and its two-byte length; skipping those three
        // bytes reaches the clusters of item, length, count. Update, insert and delete counts are
        // summed, so an update that changed one row returns 1.
        for (const char* p = info + 3; *p != isc_info_end;) {
            const char item = *p++;
            // isc_vax_integer reads the little-endian length whatever the host's byte order.
            const short len = short(isc_vax_integer(p, 2));
            p += 2;
            if (item == isc_info_req_update_count || item == isc_info_req_insert_count
                || item == isc_info_req_delete_count)
                count += int(isc_vax_integer(p, len));
            p += len;
        }
        return count;
    }
    void Book(Stmt& upd, Stmt& ins, const QString& digit, const QVariantList& amounts)
    {
        // The same update-then-insert as Floor::Book, but the row count comes from Exec's parsed
        // info reply.
        if (Exec(upd, amounts + QVariantList{digit}) == 0)
            Exec(ins, QVariantList{digit} + amounts);
    }
    void Line(const BetLine& l)
    {
        Begin();
        BookLine(*this, l);
        Commit();
    }
};

// The three ways in turn, line after line, so that the load of the machine
// falls on all of them alike.
void Measure(const TestDb& db, const Case& c, int lines, int& sqorder, Stats out[3])
{
    // Seeded per format, so the warm-up and the measured run of a case draw the same numbers from
    // the start.
    QRandomGenerator random(2005 + c.format);
    std::vector<double> us[3];
    // BetBook works on the application's global connection, opened here and closed after the book
    // is gone.
    theApp.OpenConnection();
    {
        BetBook book(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
        // Only the floor for the database kind in use is built; the other pointer stays null and
        // selects nothing.
        std::unique_ptr<Floor> floor;
        std::unique_ptr<FbFloor> fbFloor;
        if (theApp.m_nDbKind == DbFirebird)
            fbFloor = std::make_unique<FbFloor>(theApp.m_strConnection);
        else
            floor = std::make_unique<Floor>(db);
        QElapsedTimer t;
        for (int i = 0; i < lines; ++i) {
            // Way 0 is the engine's floor, way 1 BetBook, way 2 BetBook after the closed-draw
            // check; each way draws a number of its own.
            for (int way = 0; way < 3; ++way) {
                const QString digit = Number(random, c.length);
                const EntryPlan plan = PlanEntry(c.format, digit, c.fields[0], c.fields[1], c.fields[2], 0);
                t.start();
                // The dialog checks the closed flag before each entry.
                if (way == 2 && book.IsBettingClosed())
                    qFatal("closed");
                for (const EntryRow& r : plan.rows) {
                    // sqorder is shared by all ways and cases and carried across calls, so every
                    // stored line gets an order of its own.
                    const BetLine line{{theApp.m_strOprno, 1, 1, sqorder++}, r.digit, r.amounts, r.flag};
                    if (way > 0)
                        book.Add(line);
                    else if (fbFloor)
                        fbFloor->Line(line);
                    else
                        floor->Line(line);
                }
                // One sample covers every row of the plan, so a format whose plan has several rows
                // counts them all in one time.
                us[way].push_back(double(t.nsecsElapsed()) / 1000.0);
            }
        }
    }
    theApp.CloseConnection();
    for (int way = 0; way < 3; ++way)
        out[way] = Summarise(us[way]);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // With no argument 1000 lines per format are measured, after a warm-up of a tenth.
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;
    theApp.m_strOprno = QStringLiteral("BENCH");
    const Case cases[] = {
        {"format 0 (3 digits)", 0, 3, {"100", "20", "50"}}, {"format 1 (2 digits)", 1, 2, {"100", "50", "20"}},
        {"format 4 (1 digit)", 4, 1, {"100", "0", "0"}},    {"format 6 tod", 6, 3, {"30", "0", "0"}},
        {"format 11 (3 rows)", 11, 3, {"100", "0", "0"}},   {"format 4 (4 digits)", 4, 4, {"10", "0", "0"}},
    };
    // Each engine gets a fresh database at a fixed draw date, and sqorder restarts at 1 for it.
    for (TestDb::Engine engine : {TestDb::Sqlite, TestDb::Firebird}) {
        auto db = TestDb::Create(engine);
        db->UseAsAppDatabase(QDate(2005, 1, 16));
        Fixture(*db).ZeroTotals();
        std::printf("%s, %d lines per format; microseconds per committed line: mean / p99\n",
                    engine == TestDb::Sqlite ? "sqlite" : "firebird", lines);
        std::printf("  %-22s %20s %20s %20s %8s\n", "", "floor", "BetBook", "as the dialog", "book/floor");
        int sqorder = 1;
        for (const Case& c : cases) {
            Stats warm[3], st[3];
            // The warm-up's figures are discarded; with 1000 lines it enters 100 lines per way
            // first.
            Measure(*db, c, lines / 10, sqorder, warm);
            Measure(*db, c, lines, sqorder, st);
            // The last column is BetBook's mean over the floor's: 150 µs against 100 µs prints
            // 1.50.
            std::printf("  %-22s %9.0f / %8.0f %9.0f / %8.0f %9.0f / %8.0f %8.2f\n", c.name, st[0].mean, st[0].p99,
                        st[1].mean, st[1].p99, st[2].mean, st[2].p99, st[1].mean / st[0].mean);
        }
    }
    return 0;
}
