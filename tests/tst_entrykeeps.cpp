// The bet-entry dialog beside other computers and other windows, driven by
// the operator's keys on both engines: a correction never overwrites one
// another computer made after the line was loaded, a line number another
// window under the same computer name took never refuses a line, a
// reversal stores each number once, and a loaded number is kept as stored.
// After each sequence the number totals must equal a recount from trans.
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/DataAccess.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"

#include <QTableWidget>
#include <QTest>
#include <QToolButton>

class TestEntryKeeps : public QObject {
    Q_OBJECT
private slots:
    void sequence_data();
    void sequence();
};

// stored: the lines of customer 1, slip 1 before the dialog opens,
// "number:upper/lower/tod". keys: the entry's key words (TransKeys; F1 is
// format 4, upper only), and:
//   Other:N=M:u/l/t another computer corrects the stored line N to M
//   Twin:N=u        another window under this computer's name, opened with
//                   this one, stores N with upper u under its own numbering
//   Reload          the reload button
// rows: every row of trans, "sqorder number:upper/lower/tod", by sqorder.
// said: a fragment of each message box shown, in order.
void TestEntryKeeps::sequence_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("editing");
    struct Case {
        QString name, stored, keys, rows;
        QStringList said;
        QString fields;
        bool editing;
    };
    const QString changed = QStringLiteral("เครื่องอื่นแก้ไขรายการนี้ไปก่อนแล้ว");
    const QString cleared = QStringLiteral("|0|0|0");
    // 11234 with "*": the three-digit numbers of three of its places, each once.
    QStringList fromFive;
    int sq = 0;
    for (const char* n : {"112", "113", "114", "121", "123", "124", "131", "132", "134", "141", "142",
                          "143", "211", "213", "214", "231", "234", "241", "243", "311", "312", "314",
                          "321", "324", "341", "342", "411", "412", "413", "421", "423", "431", "432"})
        fromFive << QStringLiteral("%1 %2:10/0/0").arg(++sq).arg(QLatin1String(n));
    const QList<Case> cases = {
        // Two computers load 31 (10); the other saves 40 first.
        {"31 corrected elsewhere, refused and loaded again, then saved",
         "31:10/0/0",
         "F1 Load:31 Other:31=31:40/0/0 Enter 20 Enter ?hint=กำลังแก้ไขรายการ_31_(บน_40) =31|40|0|0 Enter 20 Enter",
         "1 31:20/0/0",
         {changed + QStringLiteral(" ที่แก้ไขไว้จึงยังไม่ได้บันทึก\nขณะนี้บันทึกไว้เป็น 31 (บน 40)")},
         cleared,
         false},
        {"31 renumbered elsewhere, refused and loaded again",
         "31:10/0/0",
         "F1 Load:31 Other:31=32:10/0/0 Enter 20 Enter ?hint=กำลังแก้ไขรายการ_32_(บน_10)",
         "1 32:10/0/0",
         {QStringLiteral("ขณะนี้บันทึกไว้เป็น 32 (บน 10)")},
         "32|10|0|0",
         true},
        {"31 rewritten elsewhere as it was, the correction stored",
         "31:12.5/0/5",
         "Load:31 Other:31=31:12.5/0/5 Enter 20 Enter Enter",
         "1 31:20/0/5",
         {},
         cleared,
         false},
        {"31 corrected elsewhere, reload names it as stored now",
         "31:10/0/0",
         "F1 Load:31 ?hint=กำลังแก้ไขรายการ_31_(บน_10) Other:31=31:40/0/0 Reload ?hint=กำลังแก้ไขรายการ_31_(บน_40)",
         "1 31:40/0/0",
         {},
         "31|10|0|0",
         true},
        // A terminal server: two windows under one computer name.
        {"numbers taken by a twin window, lines stored under the next",
         "",
         "F1 Twin:45=10 Twin:46=10 47 Enter 20 Enter 48 Enter 20 Enter Load:47 Enter 30 Enter",
         "1 45:10/0/0;2 46:10/0/0;3 47:30/0/0;4 48:20/0/0",
         {},
         cleared,
         false},
        {"numbers taken by a twin window, the spread list stored under the next",
         "",
         "Twin:45=10 Twin:46=10 Spread:123/10 Load:132 =132|10|0|0 Enter 30 Enter",
         "1 45:10/0/0;2 46:10/0/0;3 123:10/0/0;4 132:30/0/0;5 213:10/0/0;6 231:10/0/0;7 312:10/0/0;8 321:10/0/0",
         {},
         cleared,
         false},
        {"11234 reversed, each number once", "", "F1 11234 Enter 10 *", fromFive.join(';'), {}, "|10|0|0", false},
        // The import stores four and five digits as typed.
        {"4321 loaded and saved unchanged keeps its number",
         "4321:10/0/0",
         "F1 Load:4321 Enter Enter",
         "1 4321:10/0/0",
         {},
         cleared,
         false},
        {"4321 loaded, its amount corrected, keeps its number",
         "4321:10/0/0",
         "F1 Load:4321 Enter 20 Enter",
         "1 4321:20/0/0",
         {},
         cleared,
         false},
        {"54321 loaded and saved unchanged keeps its number",
         "54321:10/0/0",
         "F1 Load:54321 Enter Enter",
         "1 54321:10/0/0",
         {},
         cleared,
         false},
        {"4321 loaded and retyped is sorted as typed",
         "4321:10/0/0",
         "F1 Load:4321 5321 Enter Enter",
         "1 1235:10/0/0",
         {},
         cleared,
         false},
    };
    AddEngineCaseRows(cases, [](QTestData& row, const Case& c) {
        row << c.stored << c.keys << c.rows << c.said << c.fields << c.editing;
    });
}

void TestEntryKeeps::sequence()
{
    QFETCH(int, engine);
    QFETCH(QString, stored);
    QFETCH(QString, keys);
    QFETCH(QString, rows);
    QFETCH(QStringList, said);
    QFETCH(QString, fields);
    QFETCH(bool, editing);
    auto db = EntryDatabase(engine);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("ooo"), 1);
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("F1"), 4);
    BetStoredLines(f, stored);
    std::unique_ptr<CTrans> dlg;
    CTrans* d = OpenTransDialog(dlg);
    // The twin window was opened with this one: it numbers from the same start.
    int twinNext = d->m_nNextSqorder;
    MessageScript messages;
    const auto otherConnection = [] {
        auto c = std::make_unique<Connection>();
        c->Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
        return c;
    };
    using Word = TransKeys::Word;
    const auto own = [&](const QString& key, QString&) {
        if (key == QLatin1String("Reload")) {
            QTest::mouseClick(d->m_btnReload, Qt::LeftButton);
        } else if (key.startsWith(QLatin1String("Other:"))) {
            const QString number = key.mid(6).section('=', 0, 0);
            const QString now = key.section('=', 1);
            const QStringList a = now.section(':', 1).split('/');
            const QList<QVariantList> found =
                db->Query(QStringLiteral("select oprno,cusno,poyno,sqorder from trans where digit='%1'").arg(number));
            if (found.size() != 1)
                return Word::Failed;
            const BetLineKey lineKey{found[0][0].toString().trimmed(), found[0][1].toInt(), found[0][2].toInt(),
                                     found[0][3].toInt()};
            const auto c = otherConnection();
            if (!BetBook(*c, theApp.m_strTrandt, QStringLiteral("PC2"))
                     .Update({lineKey, now.section(':', 0, 0), {a[0].toDouble(), a[1].toDouble(), a[2].toDouble()}, 0}))
                return Word::Failed;
        } else if (key.startsWith(QLatin1String("Twin:"))) {
            const auto c = otherConnection();
            BetBook(*c, theApp.m_strTrandt, QStringLiteral("PC1"))
                .Add({{QStringLiteral("PC1"), 1, 1, twinNext++},
                      key.mid(5).section('=', 0, 0),
                      {key.section('=', 1).toDouble(), 0, 0},
                      0});
        } else {
            return Word::NotOwn;
        }
        return Word::Done;
    };
    const QString failed = TransKeys(*d, own).Play(keys);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QStringList got;
    QMap<int, QString> storedBySqorder;
    for (const QVariantList& r : db->Query("select sqorder,digit,amnt1,amnt2,amnt3 from trans order by sqorder")) {
        got << StoredRowText(r);
        storedBySqorder[r[0].toInt()] = got.last().section(' ', 1);
    }
    QCOMPARE(got.join(';'), rows);
    // Every listed line shows the row it leads back to, as stored.
    for (int r = 0; r < d->m_list->rowCount(); ++r) {
        QStringList amounts;
        for (int c = 2; c < 5; ++c) {
            const QString text = d->m_list->item(r, c)->text();
            amounts << (text == QLatin1String("-") ? QStringLiteral("0") : text);
        }
        const int sqorder = d->m_list->item(r, 0)->data(CTrans::RoleSqorder).toInt();
        QCOMPARE(d->m_list->item(r, 1)->text() + ':' + amounts.join('/'), storedBySqorder.value(sqorder));
    }
    QVERIFY2(SaidInOrder(messages.Shown(), said), qPrintable(ShownTexts(messages.Shown())));
    QCOMPARE(ShownFields(*d), fields);
    QCOMPARE(bool(d->m_bEditing), editing);
    QCOMPARE(f.TotalsMismatch(), QString());
}

QTEST_MAIN(TestEntryKeeps)
#include "tst_entrykeeps.moc"
