#include "betting/BetTransfer.h"

#include "betting/BetBook.h"
#include "core/ConnectionString.h"
#include "core/DataAccess.h"
#include "core/Dialect.h"
#include "core/Digit.h"
#include "core/NumberTotalsBook.h"
#include "core/RowBatch.h"
#include "core/SumTranRebuild.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace {
// "host:path" of a Firebird data source with the local host names made one.
QString NormalDataSource(const ConnectionFields& f)
{
    QString source = f.DataSource().trimmed();
    QString host;
    const int colon = source.indexOf(u':');
    // "C:\..." is a Windows path, not a host.
    if (colon > 1) {
        host = source.left(colon).toLower();
        source = source.mid(colon + 1);
    }
    if (host.isEmpty() || host == u"localhost" || host == u"127.0.0.1" || host == u"::1")
        host = QStringLiteral("localhost");
    return host + u':' + source.toLower();
}
}  // namespace

bool SameDatabase(const QString& a, const QString& b)
{
    const ConnectionFields fa(a), fb(b);
    if (fa.Provider().section(u'.', 0, 0).compare(fb.Provider().section(u'.', 0, 0), Qt::CaseInsensitive) != 0)
        return false;
    return NormalDataSource(fa) == NormalDataSource(fb);
}

namespace {
// The master's record of the lines it holds from a computer's local
// database, by the line's key there and its contents. Databases made
// before it get it at their first transfer.
const QString kSentTable = QStringLiteral(
    "CREATE TABLE senttrans (trandt DATE NOT NULL, oprno VARCHAR(64) NOT NULL, batch BIGINT NOT NULL, "
    "cusno INTEGER NOT NULL, poyno INTEGER NOT NULL, sqorder INTEGER NOT NULL, digit VARCHAR(5) NOT NULL, "
    "amnt1 DOUBLE PRECISION, amnt2 DOUBLE PRECISION, amnt3 DOUBLE PRECISION, flag INTEGER)");

bool HasSentTable(Connection& connection)
{
    try {
        Recordset rs;
        rs.Open(QStringLiteral("select count(*) from senttrans where 1=0"), &connection);
        rs.Close();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void MakeSentTable(Connection& connection)
{
    if (HasSentTable(connection))
        return;
    try {
        connection.Execute(kSentTable);
    } catch (const DbError&) {
        // Another computer's transfer made it meanwhile.
        if (!HasSentTable(connection))
            throw;
    }
}

// This computer's own senttrans keeps a mark per batch of the master's
// record whose lines are deleted here, written with that deletion: the
// record's rows of a marked batch are stale, they name lines gone from
// here, and a line entered later under the same key and contents is new.
// The mark is a row no line can be: cusno, poyno and sqorder -1.
QSet<qint64> ReadMarks(Connection& local, const QString& localTrandt, const QString& oprno)
{
    Recordset rs;
    rs.Open(QStringLiteral("select batch from senttrans where trandt=%1 and oprno=? and sqorder=-1").arg(localTrandt),
            {oprno}, &local);
    QSet<qint64> marks;
    for (; !rs.IsEOF(); rs.MoveNext())
        marks.insert(rs.Field(0).value.toLongLong());
    return marks;
}

void Mark(Connection& local, const QString& localTrandt, const QString& oprno, qint64 batch)
{
    local.Execute(QStringLiteral("Insert Into senttrans(trandt,oprno,batch,cusno,poyno,sqorder,digit) "
                                 "Values(%1,?,?,-1,-1,-1,'')")
                      .arg(localTrandt),
                  {oprno, batch});
}

void Unmark(Connection& local, const QString& localTrandt, const QString& oprno, qint64 batch)
{
    local.Execute(
        QStringLiteral("delete from senttrans where trandt=%1 and oprno=? and sqorder=-1 and batch=?").arg(localTrandt),
        {oprno, batch});
}

// One line the master holds, as the record keeps it.
struct SentLine {
    qint64 batch = 0;
    BetLine line;
};

bool SameLine(const BetLine& a, const BetLine& b)
{
    return a.key.cusno == b.key.cusno && a.key.poyno == b.key.poyno && a.key.sqorder == b.key.sqorder
           && a.digit == b.digit && a.amounts == b.amounts && a.flag == b.flag;
}

std::vector<SentLine> ReadSentLines(Connection& master, const QString& masterTrandt, const QString& oprno)
{
    Recordset rs;
    rs.Open(QStringLiteral("select batch,cusno,poyno,sqorder,digit,amnt1,amnt2,amnt3,flag from senttrans "
                           "where trandt=%1 and oprno=? and sqorder>=0")
                .arg(masterTrandt),
            {oprno}, &master);
    std::vector<SentLine> sent;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        SentLine s;
        s.batch = rs.Field(0).value.toLongLong();
        s.line.key = {oprno, GetFieldLong(rs, 1), GetFieldLong(rs, 2), GetFieldLong(rs, 3)};
        s.line.digit = GetFieldString(rs, 4).trimmed();
        s.line.amounts = {GetFieldDouble(rs, 5), GetFieldDouble(rs, 6), GetFieldDouble(rs, 7)};
        s.line.flag = GetFieldLong(rs, 8);
        sent.push_back(s);
    }
    return sent;
}

int CountLines(Connection& connection, const QString& trandt, const QString& oprno)
{
    Recordset rs;
    rs.Open(QStringLiteral("select count(*) from trans where trandt=%1 and oprno=?").arg(trandt), {oprno},
            &connection);
    const int count = rs.Field(0).value.toInt();
    rs.Close();
    return count;
}

void Tell(const TransferWatch& watch, const char* moment)
{
    if (watch)
        watch(moment);
}

QString Lines(int count)
{
    return QStringLiteral("%1 รายการ").arg(count);
}
}  // namespace

QString TransferMessage(const TransferResult& result)
{
    QString text = QStringLiteral("ส่งข้อมูลแล้ว %1").arg(Lines(result.sent));
    if (result.finished > 0)
        text += QStringLiteral("\nรายการที่เครื่องแม่ได้รับไว้แล้วจากการส่งครั้งก่อนที่ไม่เสร็จ %1 ลบออกจากเครื่องนี้แล้ว ไม่ได้ส่งซ้ำ")
                    .arg(Lines(result.finished));
    if (result.left > 0)
        text += QStringLiteral("\nยังเหลือในเครื่องนี้ %1 ที่บันทึกระหว่างส่ง กรุณาส่งข้อมูลอีกครั้ง").arg(Lines(result.left));
    return text;
}

TransferResult SendToMaster(Connection& master, const QString& masterTrandt, Connection& local,
                            const QString& localTrandt, const QString& oprno, const TransferWatch& watch)
{
    TransferResult result;
    // The batches of the master's record the try that ran last resolved;
    // those this call committed there, and their lines.
    QSet<qint64> batches, own;
    int committed = 0;
    // The lines of a master commit under way.
    int committing = 0;
    // The lines read are kept from another computer's correction or
    // removal until they are deleted here, so what reaches the master is
    // what leaves. They leave the local totals before the master commits:
    // a try that meets another computer's totals on either side is run
    // again from the start, and once the master has committed nothing is
    // left here that could meet one. A try run again after the master
    // committed finds the lines in its record and sends none twice.
    try {
        MakeSentTable(master);
        MakeSentTable(local);
        RunInTransaction(
            local,
            [&] {
                result = {};
                batches.clear();
                committing = 0;
                BetBook here(local, localTrandt, oprno);
                const std::vector<BetLine> lines = here.LockLinesOfComputer();
                // Read while the lines are locked: a transfer of the same
                // computer that the master has committed has either ended
                // here too or still holds them. The marks first: the
                // master commits a batch before it is marked here.
                const QSet<qint64> marked = ReadMarks(local, localTrandt, oprno);
                const std::vector<SentLine> recorded = ReadSentLines(master, masterTrandt, oprno);
                std::multimap<std::tuple<int, int, int>, const SentLine*> byKey;
                for (const SentLine& s : recorded) {
                    batches.insert(s.batch);
                    if (!marked.contains(s.batch))
                        byKey.emplace(std::tuple(s.line.key.cusno, s.line.key.poyno, s.line.key.sqorder), &s);
                }
                std::vector<BetLine> there, fresh;
                for (const BetLine& l : lines) {
                    const auto [first, last] = byKey.equal_range(std::tuple(l.key.cusno, l.key.poyno, l.key.sqorder));
                    const auto known =
                        std::find_if(first, last, [&](const auto& s) { return SameLine(s.second->line, l); });
                    if (known == last) {
                        fresh.push_back(l);
                        continue;
                    }
                    there.push_back(l);
                    // Not a try of this call that committed there before its local commit failed.
                    if (!own.contains(known->second->batch))
                        ++result.finished;
                }
                Tell(watch, "read");
                // Only what is sent: a line booked here meanwhile stays for the next transfer.
                here.RemoveLockedLines(there);
                here.RemoveLockedLines(fresh);
                // Counted before the commit: once it has committed, the
                // first to read the rows it deleted clears them away, which
                // on a server takes long.
                result.left = CountLines(local, localTrandt, oprno);
                // Every batch read is done with here once this commits; a
                // mark whose batch the master no longer holds is cleared.
                for (const qint64 batch : std::as_const(batches))
                    if (!marked.contains(batch))
                        Mark(local, localTrandt, oprno, batch);
                for (const qint64 batch : marked)
                    if (!batches.contains(batch))
                        Unmark(local, localTrandt, oprno, batch);
                if (fresh.empty()) {
                    Tell(watch, "written");
                    return;
                }

                TransactionScope tx(master, {}, BetBook::kLockWaitMs);
                BetBook book(master, masterTrandt, oprno);
                int next = std::max(book.NextSqorder(), 1);
                Statement insert(master,
                                 QStringLiteral("Insert Into Trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,"
                                                "amnt3,flag,poyno) Values(%1,?,?,?,?,?,?,?,?,?)")
                                     .arg(masterTrandt));
                // Each try its own batch: the one that commits is cleared
                // with the record it reads.
                qint64 batch = 0;
                while (batch == 0 || batches.contains(batch) || own.contains(batch))
                    batch = qint64(QRandomGenerator::system()->generate64() >> 1);
                RowBatch record(master,
                                QStringLiteral("Insert Into senttrans(trandt,oprno,batch,cusno,poyno,sqorder,"
                                               "digit,amnt1,amnt2,amnt3,flag)"),
                                QStringLiteral("%1,CAST(? AS VARCHAR(64)),CAST(? AS BIGINT),CAST(? AS INTEGER),"
                                               "CAST(? AS INTEGER),CAST(? AS INTEGER),CAST(? AS VARCHAR(5)),"
                                               "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION),"
                                               "CAST(? AS DOUBLE PRECISION),CAST(? AS INTEGER)")
                                    .arg(masterTrandt));
                // The master's totals grow by the lines' amounts as they are
                // stored there, a sum per number booked once.
                QMap<QString, BetAmounts> totals;
                for (const BetLine& l : fresh) {
                    insert.Execute({oprno, l.key.cusno, next++, l.digit, l.amounts.upper, l.amounts.lower,
                                    l.amounts.tod, l.flag, l.key.poyno});
                    record.Add({oprno, batch, l.key.cusno, l.key.poyno, l.key.sqorder, l.digit, l.amounts.upper,
                                l.amounts.lower, l.amounts.tod, l.flag});
                    BetAmounts& sum = totals[l.digit];
                    sum.upper += l.amounts.upper;
                    sum.lower += l.amounts.lower;
                    sum.tod += l.amounts.tod;
                }
                record.Flush();
                book.BookTotals(totals);
                Mark(local, localTrandt, oprno, batch);
                Tell(watch, "written");
                committing = int(fresh.size());
                tx.Commit();
                committing = 0;
                own.insert(batch);
                batches.insert(batch);
                committed += int(fresh.size());
                Tell(watch, "master-committed");
            },
            BetBook::Retry());
    } catch (const DbError& e) {
        QString what;
        if (committed > 0)
            what = QStringLiteral("ส่งข้อมูลไปเครื่องแม่แล้ว %1 แต่%2\n"
                                  "กรุณาส่งข้อมูลอีกครั้ง เครื่องแม่จะไม่รับรายการเหล่านี้ซ้ำ และจะลบออกจากเครื่องนี้ให้")
                       .arg(Lines(committed),
                            e.IsOutcomeUnknown() ? QStringLiteral("ไม่ทราบว่าลบรายการเหล่านี้ออกจากเครื่องนี้แล้วหรือไม่")
                                                 : QStringLiteral("ลบรายการเหล่านี้ออกจากเครื่องนี้ไม่สำเร็จ ยังอยู่ในเครื่องนี้"));
        else if (committing > 0 && e.IsOutcomeUnknown())
            what = QStringLiteral("ไม่ทราบว่าเครื่องแม่ได้รับ %1 แล้วหรือไม่ รายการเหล่านี้ยังอยู่ในเครื่องนี้\n"
                                  "กรุณาส่งข้อมูลอีกครั้ง รายการที่เครื่องแม่ได้รับแล้วจะไม่ถูกรับซ้ำ และจะลบออกจากเครื่องนี้ให้")
                       .arg(Lines(committing));
        else
            what = QStringLiteral("ส่งข้อมูลไม่สำเร็จ ไม่มีรายการใดไปถึงเครื่องแม่ในครั้งนี้ รายการของเครื่องนี้ยังอยู่ในเครื่องนี้ครบ\n"
                                  "กรุณาแก้ไขตามสาเหตุด้านล่างแล้วส่งข้อมูลอีกครั้ง");
        throw DbError(what + QStringLiteral("\n\n") + e.Description(), e.ErrorMessage(), e.Why());
    }
    Tell(watch, "local-committed");
    // Every line the record read names is now gone here: the record of
    // them is done with, and then the marks here. Were this cut short, the
    // next transfer clears what is left of either.
    bool cleared = false;
    if (!batches.isEmpty()) {
        try {
            RunInTransaction(
                master,
                [&] {
                    for (const qint64 batch : std::as_const(batches))
                        master.Execute(QStringLiteral("delete from senttrans where trandt=%1 and oprno=? and batch=?")
                                           .arg(masterTrandt),
                                       {oprno, batch});
                },
                BetBook::Retry());
            cleared = true;
        } catch (const DbError&) {
            // Nothing is lost or doubled by a record left: the next
            // transfer reads it against the marks here and clears it.
        }
    }
    Tell(watch, "cleared");
    if (cleared) {
        try {
            RunInTransaction(
                local,
                [&] {
                    for (const qint64 batch : std::as_const(batches))
                        Unmark(local, localTrandt, oprno, batch);
                },
                BetBook::Retry());
        } catch (const DbError&) {
            // A mark left whose batch the master no longer holds only
            // waits for the next transfer to clear it.
        }
    }
    Tell(watch, "unmarked");
    result.sent = committed;
    return result;
}

int RebookTotalsFromLines(Connection& connection, const QString& trandt)
{
    int numbers = 0;
    RunInTransaction(
        connection,
        [&] {
            // The file database reads the lines in one pass of the table
            // (rebook_sumtran), to the same totals.
            if (connection.Kind() == DbAccess) {
                numbers = connection.Execute(QStringLiteral("execute procedure rebook_sumtran %1").arg(trandt));
                return;
            }
            numbers = 0;
            // The rows are worked out here and written all at once: a
            // statement per number kept every other machine's entry waiting
            // for a minute on a large draw. Each lands as booking the sums
            // number by number left it, to the last bit: read in single
            // precision, added to a row already booked or else its first
            // value, rows made in the order first booked.
            NumberTotalsBook<QString> book;
            {
                Recordset rs;
                rs.Open(QStringLiteral(
                            "SELECT DIGIT,SUM(AMNT1),SUM(AMNT2),SUM(AMNT3) FROM TRANS WHERE TRANDT=%1 GROUP BY DIGIT")
                            .arg(trandt),
                        &connection);
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    const QString digit = GetFieldString(rs, 0);
                    const double upper = GetFieldFloat(rs, 1), lower = GetFieldFloat(rs, 2), tod = GetFieldFloat(rs, 3);
                    book.Book(digit, BetBook::TodKey(digit), upper, lower, tod);
                    ++numbers;
                }
            }
            if (numbers == 0)
                return;
            connection.Execute(QStringLiteral("DELETE FROM SUMTRAN WHERE TRANDT=%1").arg(trandt));
            RowBatch insert(connection, QStringLiteral("Insert Into SumTran(trandt,digit,uamnt,lamnt,tamnt)"),
                            QStringLiteral("%1,CAST(? AS VARCHAR(5)),CAST(? AS DOUBLE PRECISION),"
                                           "CAST(? AS DOUBLE PRECISION),CAST(? AS DOUBLE PRECISION)")
                                .arg(trandt));
            for (const auto& r : book.Rows())
                insert.Add({r.digit, r.upper, r.lower, r.tod});
            insert.Flush();
        },
        ConflictRetry(), DrawTotalsTables());
    return numbers;
}
