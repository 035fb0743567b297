// A save in the bet-entry dialog that waits for another computer's work on
// the draw's totals: the operator sees the wait and its cause, and the line
// is stored once the work ends, or refused with that cause in Thai. A
// correction that waits for another computer's removal of its line is told
// that the line is gone.
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/LotDigit.h"

#include "support/Fixture.h"
#include "support/HeldTotals.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"
#include "support/WhenModal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

struct Entry {
    explicit Entry(int engine)
    {
        db = TestDb::CreateForApp(engine);
        if (!db)
            qFatal("no test database");
        theApp.m_strOprno = QStringLiteral("PC1");
        theApp.m_nRateSet = 1;
        f = std::make_unique<Fixture>(*db);
        f->Customer(1, QStringLiteral("สมชาย")).ZeroTotals();
    }
    ~Entry() { dlg.reset(); }

    CTrans* Open() { return OpenTransDialog(dlg); }
    QWidget* Focus() const { return QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(); }
    void Press(int key) { QTest::keyClick(Focus(), Qt::Key(key)); }
    void Type(const QString& text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, Focus(), Qt::Key(Qt::Key_0 + c.digitValue()), QString(c), Qt::NoModifier);
    }
    void Line(const QString& number, const QString& upper)
    {
        Type(number);
        Press(Qt::Key_Return);
        Type(upper);
        Press(Qt::Key_Return);
    }
    QString Rows() const { return f->TransRowsText(); }

    std::unique_ptr<TestDb> db;
    std::unique_ptr<Fixture> f;
    std::unique_ptr<CTrans> dlg;
};

}  // namespace

class TestSaveWait : public QObject {
    Q_OBJECT
private slots:
    void saveWaitsForTotalsWork_data();
    void saveWaitsForTotalsWork();
    void correctionOfALineRemovedMeanwhile_data();
    void correctionOfALineRemovedMeanwhile();
    void slipDeletionWaitsForTotalsWork_data();
    void slipDeletionWaitsForTotalsWork();
};

void TestSaveWait::saveWaitsForTotalsWork_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("refusal");
    // The note is short enough for the hint line; the refusal names the work.
    const QString note = QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ กรุณารอสักครู่");
    const QString refusal =
        QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ (คำนวณยอดใหม่ ตัดส่ง หรือประมวลผลรายการซื้อ) นานเกินรอ");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)}) {
        const char* name = engine == TestDb::Sqlite ? "sqlite" : "firebird";
        // Kept for long enough that a slow start of the save still meets
        // it, and given up once the note was seen.
        QTest::addRow("%s, work ends", name) << engine << 6000 << note << QString();
        QTest::addRow("%s, work outlasts the wait", name) << engine << 12000 << note << refusal;
    }
}

// Another computer keeps the draw's totals for its work (a rebuild, a
// lay-off round, a rebook) while a line is saved: the wait cursor shows,
// past a second the hint line and the caption say why in Thai, and the line
// is stored once the work ends; when it does not end within the wait, the
// refusal names that cause and nothing is stored.
void TestSaveWait::saveWaitsForTotalsWork()
{
    QFETCH(int, engine);
    QFETCH(int, holdMs);
    QFETCH(QString, note);
    QFETCH(QString, refusal);
    Entry e(engine);
    theApp.WriteIniInt("option", "F1", 4);
    CTrans* dlg = e.Open();
    const QString title = dlg->windowTitle();
    HeldTotals work(e.db->ConnectionString(), e.f->Date(), holdMs);
    QVERIFY2(work.Failed().isEmpty(), qPrintable(work.Failed()));

    // What the hint line showed each time it was painted, and the cursor then.
    struct Painted {
        QString hint, title;
        bool waitCursor;
    };
    QList<Painted> painted;
    PaintWatch watch;
    watch.painted = [&] {
        const QCursor* c = QGuiApplication::overrideCursor();
        painted << Painted{dlg->m_stHint->text(), dlg->windowTitle(), c && c->shape() == Qt::WaitCursor};
        if (refusal.isEmpty() && dlg->m_stHint->text().startsWith(note))
            work.Release();
    };
    dlg->m_stHint->installEventFilter(&watch);
    MessageScript messages;
    QElapsedTimer took;
    took.start();
    e.Press(Qt::Key_F1);
    e.Line(QStringLiteral("123"), QStringLiteral("10"));
    const qint64 waited = took.elapsed();
    dlg->m_stHint->removeEventFilter(&watch);
    QVERIFY(work.Ended(30000));

    QStringList seen;
    for (const Painted& p : painted)
        seen << p.hint;
    const auto noted =
        std::find_if(painted.cbegin(), painted.cend(), [&](const Painted& p) { return p.hint.startsWith(note); });
    QVERIFY2(noted != painted.cend(), qPrintable(seen.join(u'\n') + messages.Texts()));
    QVERIFY(noted->waitCursor);
    QVERIFY2(noted->title.contains(note), qPrintable(noted->title));
    QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
    // The note leaves with the save; the cursor too.
    QCOMPARE(dlg->windowTitle(), title);
    QVERIFY(!dlg->m_stHint->text().startsWith(note));
    QVERIFY(!QGuiApplication::overrideCursor());
    if (refusal.isEmpty()) {
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
        QCOMPARE(e.Rows(), QStringLiteral("123:10/0/0@0"));
        QCOMPARE(e.f->TotalsMismatch(), QString());
    } else {
        QVERIFY2(messages.Saw(refusal), qPrintable(messages.Texts()));
        // The cause is known: the box says it in Thai only.
        for (const MessageRequest& m : messages.Shown())
            QVERIFY2(!(m.caption + m.text).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                     qPrintable(m.caption + u'\n' + m.text));
        QCOMPARE(e.Rows(), QString());
        QCOMPARE(e.dlg->m_list->rowCount(), 0);
    }
}

void TestSaveWait::correctionOfALineRemovedMeanwhile_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("sqlite") << int(TestDb::Sqlite);
    QTest::newRow("firebird") << int(TestDb::Firebird);
}

// A line is loaded and corrected while another computer removes it and
// has not yet committed: the operator is told in Thai that the line is no
// longer there, and nothing is stored.
void TestSaveWait::correctionOfALineRemovedMeanwhile()
{
    QFETCH(int, engine);
    Entry e(engine);
    theApp.WriteIniInt("option", "F1", 4);
    CTrans* dlg = e.Open();
    e.Press(Qt::Key_F1);
    e.Line(QStringLiteral("123"), QStringLiteral("10"));
    QCOMPARE(e.Rows(), QStringLiteral("123:10/0/0@0"));
    dlg->m_list->setFocus();
    dlg->m_list->selectRow(0);
    e.Press(Qt::Key_Return);
    QProcess other;
    other.start(QStringLiteral(KORVAL_BINARY_DIR "/tests/helper_contender"),
                {QStringLiteral("remove-held"), e.db->ConnectionString(), e.f->Date(), QStringLiteral("PC1"),
                 QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("700")});
    QVERIFY(other.waitForReadyRead(30000));
    QCOMPARE(other.readLine(), QByteArray("HELD\n"));
    MessageScript messages;
    e.Press(Qt::Key_Return);
    e.Type(QStringLiteral("20"));
    e.Press(Qt::Key_Return);
    QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
    QVERIFY2(messages.Count() == 1 && messages.Saw(QStringLiteral("ไม่พบรายการนี้ในฐานข้อมูลแล้ว")),
             qPrintable(messages.Texts()));
    QCOMPARE(e.Rows(), QString());
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

void TestSaveWait::slipDeletionWaitsForTotalsWork_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("sqlite") << int(TestDb::Sqlite);
    QTest::newRow("firebird") << int(TestDb::Firebird);
}

// "Del..." of the slip while another computer keeps the draw's totals for
// its work: the deletion waits as a save does and says why in the hint line
// and the caption; once the work ends the slip is gone with its totals.
void TestSaveWait::slipDeletionWaitsForTotalsWork()
{
    QFETCH(int, engine);
    Entry e(engine);
    e.f->Bet(1, 1, QStringLiteral("123"), 10, 0, 0).Bet(1, 1, QStringLiteral("45"), 20, 0, 0);
    CTrans* dlg = e.Open();
    const QString title = dlg->windowTitle();
    const QString note = QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ กรุณารอสักครู่");
    HeldTotals work(e.db->ConnectionString(), e.f->Date(), 2500);
    QVERIFY2(work.Failed().isEmpty(), qPrintable(work.Failed()));
    QStringList hints, titles;
    PaintWatch watch;
    watch.painted = [&] {
        hints << dlg->m_stHint->text();
        titles << dlg->windowTitle();
    };
    dlg->m_stHint->installEventFilter(&watch);
    MessageScript messages;
    // The slip proposed is accepted.
    WhenModalOpens(
        [](QWidget* w) { QTest::mouseClick(w->findChild<QAbstractButton*>(QString::number(IDOK)), Qt::LeftButton); });
    QElapsedTimer took;
    took.start();
    dlg->m_cboSlip->activated(1);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const qint64 waited = took.elapsed();
    dlg->m_stHint->removeEventFilter(&watch);
    QVERIFY(work.Ended(30000));

    const auto noted = std::find_if(hints.cbegin(), hints.cend(), [&](const QString& h) { return h.startsWith(note); })
                       - hints.cbegin();
    QVERIFY2(noted < hints.size(), qPrintable(hints.join(u'\n') + messages.Texts()));
    QVERIFY2(titles[noted].contains(note), qPrintable(titles[noted]));
    QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
    // The note leaves with the deletion.
    QCOMPARE(dlg->windowTitle(), title);
    QVERIFY(!dlg->m_stHint->text().startsWith(note));
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
    QCOMPARE(e.Rows(), QString());
    QCOMPARE(dlg->m_list->rowCount(), 0);
    QCOMPARE(e.f->TotalsMismatch(), QString());
}

QTEST_MAIN(TestSaveWait)
#include "tst_savewait.moc"
