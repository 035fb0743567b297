// The bet entry and the customers' and suppliers' dialogs on a 1024 x 768
// screen, with the desktop's font or any of the Thai fonts the setup
// installs: the window and every control in it lie on the screen, and
// every text shows whole.
#include "betting/ui/Cust.h"
#include "betting/ui/Supplier.h"
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/ColorStatic.h"
#include "core/ui/DlgItem.h"
#include "core/ui/LotDigit.h"
#include "support/Fixture.h"
#include "support/HeldTotals.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"
#include "support/WholeTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>
#include <memory>

namespace {

enum Dialog { BetEntry, BetEntryLoaded, BetEntryWidest, Customers, Suppliers };

// The visible controls that leave the screen or their box ("objectName or class: rect").
QStringList OffScreen(QWidget* window)
{
    const QRect screen = window->screen()->availableGeometry();
    QStringList off;
    // Offscreen windows have no frame: leave room for a window manager's
    // border and title bar, whose close box must stay on the screen.
    const QRect inner = screen.adjusted(8, 32, -8, -8);
    if (window->frameGeometry().width() > inner.width() || window->frameGeometry().height() > inner.height())
        off << QStringLiteral("window: %1,%2 %3x%4")
                   .arg(window->frameGeometry().x())
                   .arg(window->frameGeometry().y())
                   .arg(window->frameGeometry().width())
                   .arg(window->frameGeometry().height());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        // Inside its box as well: a control pushed past its box's edge is
        // drawn over by its neighbour or cut.
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!screen.contains(r) || !w->parentWidget()->rect().contains(w->geometry()))
            off << QStringLiteral("%1: %2,%3 %4x%5")
                       .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                      : w->objectName())
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
    }
    return off;
}

// The desktop's font and the Thai fonts the setup installs, at the sizes a
// desktop gives them.
struct FontChoice {
    const char* family;
    int points;
};
const FontChoice kFonts[] = {{"", 0},          {"Laksaman", 12},   {"Laksaman", 9},        {"Norasi", 11},
                             {"Kinnari", 11},  {"Garuda", 10},     {"Loma", 10},           {"Waree", 10},
                             {"Umpush", 11},   {"Tlwg Typist", 9}, {"Tlwg Typewriter", 9}, {"Tlwg Typo", 9},
                             {"Tlwg Mono", 9}, {"Sawasdee", 11},   {"Purisa", 10}};

}  // namespace

class TestSmallScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogFitsTheScreen_data();
    void dialogFitsTheScreen();
    void entryShowsItsWaitAndALoadedAmountWhole_data();
    void entryShowsItsWaitAndALoadedAmountWhole();
};

void TestSmallScreen::initTestCase()
{
    if (!g_pConnection)
        g_pConnection = new Connection;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768))
        qWarning("screen %dx%d, not 1024x768", screen.width(), screen.height());
}

void TestSmallScreen::dialogFitsTheScreen_data()
{
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    const struct {
        const char* name;
        Dialog dialog;
    } dialogs[] = {{"bet entry", BetEntry},
                   {"bet entry, a line loaded", BetEntryLoaded},
                   {"bet entry, the widest typing", BetEntryWidest},
                   {"customers", Customers},
                   {"suppliers", Suppliers}};
    for (const auto& d : dialogs)
        for (const auto& f : kFonts)
            QTest::addRow("%s, %s %d", d.name, *f.family ? f.family : "desktop font", f.points)
                << int(d.dialog) << QString::fromLatin1(f.family) << f.points;
}

void TestSmallScreen::dialogFitsTheScreen()
{
    QFETCH(int, dialog);
    QFETCH(QString, family);
    QFETCH(int, points);
    const DesktopFont font(family, points);
    QVERIFY2(font.Found(), qPrintable(family));
    auto db = TestDb::CreateForApp(TestDb::Sqlite);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    theApp.m_nRateSet = 1;
    // The longest texts the windows meet: a name of 50 characters, and a draw
    // whose totals reach 9,999,999.99 in every kind.
    const double big = 9999999.99;
    Fixture f(*db);
    f.Customer(1, QStringLiteral("ปั๊มน้ำมันฐู้ญู่ ตลาดสดบางลำพู สาขาถนนพระอาทิตย์"))
        .Supplier(1, QStringLiteral("เจ้ามือญู่ เยาวราช"))
        .Bet(1, 1, "1", big, big, 0)
        .Bet(1, 1, "12", big, big, big)
        .Bet(1, 1, "123", big, big, big)
        .Bet(1, 1, "1234", big, 0, 0)
        .Bet(1, 1, "12345", big, 0, 0);
    // A loaded line with an amount in each field: its hint names it whole.
    if (dialog == BetEntryLoaded)
        f.Bet(1, 1, "135", 9999, 9999, 9999);
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("ooo"), 1);
    MessageScript messages;
    std::unique_ptr<QWidget> shown;
    CTrans* widest = nullptr;
    bool connectionOpened = false;
    if (dialog == BetEntry || dialog == BetEntryLoaded || dialog == BetEntryWidest) {
        auto trans = std::make_unique<CTrans>();
        trans->m_chkRefresh->setChecked(true);
        CTrans::RefreshTotals(trans.get());
        SetDlgItemMoney(trans.get(), CTrans::IDC_SLIP_TOTAL, big);
        if (dialog == BetEntry) {
            // A one-digit number shows the position list as well.
            trans->m_editDigit->setText(QStringLiteral("1"));
            trans->ShowFormat();
        } else if (dialog == BetEntryWidest) {
            widest = trans.get();
        } else {
            trans->m_list->selectRow(5);
            trans->LoadLineForEdit();
        }
        shown = std::move(trans);
    } else {
        theApp.OpenConnection();
        connectionOpened = true;
        if (dialog == Customers)
            shown = std::make_unique<CCust>();
        else
            shown = std::make_unique<CSupplier>();
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    if (widest) {
        // The longest number and amounts an operator can type, typed.
        QTest::keyClicks(widest->m_editDigit, QStringLiteral("88888"));
        for (QLineEdit* amount : {widest->m_editField1, widest->m_editField2, widest->m_editField3}) {
            amount->selectAll();
            QTest::keyClicks(amount, QStringLiteral("888888"));
        }
    }
    QApplication::processEvents();
    const QString image = SaveWindowImage(
        shown.get(),
        QStringLiteral("1024x768-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u','));
    const QStringList off = OffScreen(shown.get());
    // The list's customer column keeps its width of 120: a long name shows
    // cut there on any screen.
    QStringList cut = CutTexts(shown.get());
    cut.removeIf([](const QString& c) { return c.contains(QRegularExpression(QStringLiteral("^1013\\[\\d+,0\\]"))); });
    // The totals draw their text taller than the control by design, and
    // smaller when it is wide (CutTexts measures them so).
    QStringList shortOnes = ShortLabels(shown.get());
    for (const CColorStatic* total : shown->findChildren<CColorStatic*>())
        shortOnes.removeIf([&](const QString& s) { return s.startsWith(total->objectName() + u':'); });
    shown.reset();
    if (connectionOpened)
        theApp.CloseConnection();
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; ")) + QStringLiteral(" — see ") + image));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; ")) + QStringLiteral(" — see ") + image));
    QVERIFY2(shortOnes.isEmpty(), qPrintable(shortOnes.join(QStringLiteral("; ")) + QStringLiteral(" — see ") + image));
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
}

void TestSmallScreen::entryShowsItsWaitAndALoadedAmountWhole_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const auto& f : kFonts)
            QTest::addRow("%s, %s %d", engine == TestDb::Sqlite ? "sqlite" : "firebird",
                          *f.family ? f.family : "desktop font", f.points)
                << engine << QString::fromLatin1(f.family) << f.points;
}

// A line of 4999.95 in each kind loaded for correcting shows each amount
// whole; saved again while another computer keeps the draw's totals, the
// note of the wait shows whole in the hint line.
void TestSmallScreen::entryShowsItsWaitAndALoadedAmountWhole()
{
    QFETCH(int, engine);
    QFETCH(QString, family);
    QFETCH(int, points);
    const DesktopFont font(family, points);
    QVERIFY2(font.Found(), qPrintable(family));
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    theApp.m_nRateSet = 1;
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).ZeroTotals().Bet(1, 1, "12", 4999.95, 4999.95, 4999.95);
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("ooo"), 1);
    MessageScript messages;
    std::unique_ptr<CTrans> dlg;
    OpenTransDialog(dlg);
    QCOMPARE(dlg->m_list->rowCount(), 1);
    dlg->m_list->setFocus();
    dlg->m_list->selectRow(0);
    QTest::keyClick(dlg->m_list, Qt::Key_Return);
    QCOMPARE(dlg->m_editField1->text() + u'|' + dlg->m_editField2->text() + u'|' + dlg->m_editField3->text(),
             QStringLiteral("4999.95|4999.95|4999.95"));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
    const QString loaded = SaveWindowImage(dlg.get(), QStringLiteral("1024x768-loaded-") + tag);
    QStringList cut = CutTexts(dlg.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; ")) + QStringLiteral(" — see ") + loaded));

    // Another computer keeps the draw's totals until the note has shown
    // (within the save's window, however slow the machine).
    HeldTotals work(db->ConnectionString(), f.Date(), 7000);
    QVERIFY2(work.Failed().isEmpty(), qPrintable(work.Failed()));
    const QString hint = dlg->m_stHint->text();
    QString note;
    PaintWatch watch;
    watch.painted = [&] {
        if (dlg->m_stHint->text() == hint || !note.isEmpty())
            return;
        note = dlg->m_stHint->text();
        cut = CutTexts(dlg.get()) + ShortLabels(dlg.get());
        work.Release();
    };
    dlg->m_stHint->installEventFilter(&watch);
    // Enter through the number and the amounts saves the line.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    dlg->m_stHint->removeEventFilter(&watch);
    QVERIFY(work.Ended(30000));
    QVERIFY2(note.startsWith(QStringLiteral("เครื่องอื่น")), qPrintable(note));
    // The note as it showed, put back for looking at.
    dlg->m_stHint->setText(note);
    const QString waiting = SaveWindowImage(dlg.get(), QStringLiteral("1024x768-waiting-") + tag);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; ")) + QStringLiteral(" — see ") + waiting));
    QVERIFY2(messages.Count() == 0, qPrintable(messages.Texts()));
}

// The dialogs as a 1024 x 768 screen shows them.
int main(int argc, char** argv)
{
    return RunOnScreen(QSize(1024, 768), argc, argv, [](int n, char** args) {
        TestSmallScreen test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, n, args);
    });
}

#include "tst_smallscreen.moc"
