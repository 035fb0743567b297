// The pictures of the manual: each screen the manual shows is opened for
// real on a small draw (Thai customers, a few slips, a result), rendered
// offscreen and written into the program folder's help/img, where the
// manual's pages look for them. A screen that cannot be opened or renders
// blank fails here, so the manual never shows a stale or broken picture.
//
// The folder can be changed with KORVAL_MANUAL_SHOTS (e.g. to look at the
// pictures without touching the build).
#include "app/MainFrm.h"
#include "betting/ui/Cust.h"
#include "betting/ui/Cut.h"
#include "betting/ui/Limit.h"
#include "betting/ui/NumLimit.h"
#include "betting/ui/Supplier.h"
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/ui/Config.h"
#include "core/ui/Logon.h"
#include "core/ui/LotDigit.h"
#include "core/ui/AppNotices.h"
#include "settlement/ui/Calc.h"
#include "settlement/ui/Custpay.h"
#include "settlement/ui/Resprof.h"
#include "settlement/ui/Selcus.h"
#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/ReportFiles.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

namespace {

// The one draw date shared by the database, the fixture rows and the two numlimit rows inserted
// below.
const QDate kDraw(2025, 3, 1);

QString ShotsFolder()
{
    // A set, non-empty variable wins; otherwise pictures go under the build folder's bin/help/img.
    // Shoot calls this for every picture, and initTestCase creates the same folder.
    const QString chosen = qEnvironmentVariable("KORVAL_MANUAL_SHOTS");
    return chosen.isEmpty() ? QStringLiteral(KORVAL_BINARY_DIR "/bin/help/img") : chosen;
}

// Empty when the picture shows a screen; otherwise why it does not. A
// screen has text: many colours from the smoothed letters and no single
// colour covering nearly all of it.
QString Blankness(const QImage& shot)
{
    // Anything under 80x40 counts as blank before any pixel is counted, so a collapsed or empty
    // widget fails with its size in the message.
    if (shot.isNull() || shot.width() < 80 || shot.height() < 40)
        return QStringLiteral("no picture or a tiny one (%1x%2)").arg(shot.width()).arg(shot.height());
    // RGB32 stores every pixel as one 32-bit QRgb, so each scan line can be read as an array of
    // QRgb whatever format grab() produced.
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    // Histogram of the picture: colour to number of pixels with that colour.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]];
    }
    // most ends as the pixel count of the commonest colour.
    int most = 0;
    for (int n : counts)
        most = std::max(most, n);
    const double total = double(image.width()) * image.height();
    // Fewer than 16 distinct colours means no smoothed text; a flat box with a one-colour border
    // has only 2.
    if (counts.size() < 16)
        return QStringLiteral("only %1 colours").arg(counts.size());
    // For example, an 800x480 picture has 384000 pixels; if one colour covers more than 378240 of
    // them (98.5 %), it is refused with a message such as "one colour covers 99.2 %".
    if (most > 0.985 * total)
        return QStringLiteral("one colour covers %1 %").arg(100.0 * most / total, 0, 'f', 1);
    return {};
}

// QTest runs the private slots in declaration order, so each screen slot records its names in
// m_written before the two manual checks at the end read it.
class TestManualShots : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Built in initTestCase over m_db; its customers, suppliers, bets and limits stay for every
    // later slot.
    std::unique_ptr<Fixture> m_f;
    // Picture names without ".png", in the order taken; the manual check compares each img
    // reference against this list.
    QStringList m_written;

    // Renders the widget as shown and writes it; fails on a blank picture.
    void Shoot(QWidget* widget, const QString& name)
    {
        // Lets pending layout and paint events run first, so values just set on combo boxes or
        // line edits appear in the grab.
        QApplication::processEvents();
        const QImage shot = widget->grab().toImage();
        const QString why = Blankness(shot);
        // On failure QVERIFY2 returns from Shoot and marks the current test failed, so a blank
        // picture is neither saved nor recorded.
        QVERIFY2(why.isEmpty(), qPrintable(name + QStringLiteral(": ") + why));
        const QString path = ShotsFolder() + u'/' + name + QStringLiteral(".png");
        QVERIFY2(shot.save(path, "PNG"), qPrintable(QStringLiteral("cannot write ") + path));
        // Only a picture that passed the blank check and was written is recorded.
        m_written << name;
    }

    // Shows and activates a dialog, waits for it to become active, then hands ownership back. If
    // activation never comes, it only warns, so the caller still shoots the window.
    template <class Dialog>
    std::unique_ptr<Dialog> Shown(std::unique_ptr<Dialog> dlg)
    {
        dlg->show();
        dlg->activateWindow();
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("window not active");
        return dlg;
    }

private slots:
    void initTestCase()
    {
        // mkpath creates missing parents and also succeeds when the folder already exists.
        QVERIFY(QDir().mkpath(ShotsFolder()));
        // The SQLite database for the draw; the fixture writes into it and the dialogs reach it
        // through theApp's connection.
        m_db = TestDb::CreateForApp(TestDb::Sqlite, kDraw);
        QVERIFY(m_db);
        // Set on the application object before any dialog is built, since the screens read these
        // fields.
        theApp.m_strOprno = QStringLiteral("PC1");
        theApp.m_nRateSet = 1;
        m_f = std::make_unique<Fixture>(*m_db, kDraw);
        // All four customers get the same rates: only gtwu and gtwl are set, and every other field
        // keeps PartyRates' defaults.
        PartyRates customer;
        customer.gtwu = 1;
        customer.gtwl = 1;
        // Customers 1, 2, 3 and 12 and the two suppliers below fill the lists the screens show.
        m_f->Customer(1, QStringLiteral("สมชาย ใจดี"), customer)
            .Customer(2, QStringLiteral("มาลี ศรีสุข"), customer)
            .Customer(3, QStringLiteral("ประเสริฐ วงศ์ทอง"), customer)
            .Customer(12, QStringLiteral("ป้าแดง ตลาดสด"), customer);
        m_f->Supplier(1, QStringLiteral("เฮียเล้ง เยาวราช")).Supplier(2, QStringLiteral("เจ๊หมวย บางลำพู"));
        m_f->ZeroTotals();
        // Nine bets over customers 1, 2, 3 and 12, with numbers of one, two and three digits, so
        // the totals, limits and winnings screens have data.
        m_f->Bet(1, 1, "123", 100, 50, 20).Bet(1, 1, "45", 200, 100, 0).Bet(1, 1, "07", 50, 50, 0);
        m_f->Bet(2, 1, "123", 300, 0, 100).Bet(2, 1, "89", 100, 200, 0).Bet(2, 2, "5", 500, 300, 0);
        m_f->Bet(3, 1, "456", 80, 0, 40).Bet(3, 1, "45", 500, 0, 0).Bet(12, 1, "78", 40, 60, 0);
        m_f->Limits(100, 100, 50, 300, 300, 100, 1000, 1000);
        // Two per-number limit rows for the draw date, '99' and '123', with different ltyp and
        // amnt values, so the number-limit screen has rows to list.
        m_db->Exec(
            QStringLiteral("Insert Into numlimit (trandt,digit,ltyp,amnt) values (%1,'99',0,0)").arg(m_f->Date()));
        m_db->Exec(
            QStringLiteral("Insert Into numlimit (trandt,digit,ltyp,amnt) values (%1,'123',2,50)").arg(m_f->Date()));
        // An operator with a NULL password and the ini's logon/last value give the logon screen a
        // known name to show.
        m_db->Exec(QStringLiteral("Insert Into Opr (oprno,passwd) values ('malee',NULL)"));
        theApp.WriteIniString(QStringLiteral("logon"), QStringLiteral("last"), QStringLiteral("malee"));
    }

    void cleanupTestCase()
    {
        // The final qInfo lists the folder and every picture written, separated by spaces.
        theApp.CloseConnection();
        qInfo("manual pictures in %s: %s", qPrintable(ShotsFolder()), qPrintable(m_written.join(u' ')));
    }

    void logon()
    {
        auto dlg = Shown(std::make_unique<CLogon>(nullptr));
        Shoot(dlg.get(), QStringLiteral("logon"));
    }

    void mainWindowAndItsMenus()
    {
        CMainFrame frame;
        // A fixed size keeps the picture the same from run to run. The first four menu bar
        // entries, in order, become menu-draw, menu-reports, menu-setup and menu-general.
        frame.resize(800, 480);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        Shoot(&frame, QStringLiteral("main"));
        const QList<QAction*> popups = frame.menuBar()->actions();
        // The loop below indexes the first four entries, so fewer than four stops the test first.
        QVERIFY(popups.size() >= 4);
        const QStringList names = {"menu-draw", "menu-reports", "menu-setup", "menu-general"};
        for (int i = 0; i < names.size(); ++i) {
            QMenu* menu = popups[i]->menu();
            QVERIFY(menu);
            // A menu that was never popped up may not be polished or sized yet; ensurePolished and
            // adjustSize give it its real size so grab() renders its items.
            menu->ensurePolished();
            menu->adjustSize();
            Shoot(menu, names[i]);
        }
    }

    void customersAndSuppliers()
    {
        // Each dialog gets its own connection, opened before it is built and closed after the
        // inner block destroys it.
        theApp.OpenConnection();
        {
            auto dlg = Shown(std::make_unique<CCust>());
            Shoot(dlg.get(), QStringLiteral("customers"));
        }
        theApp.CloseConnection();
        theApp.OpenConnection();
        {
            auto dlg = Shown(std::make_unique<CSupplier>());
            Shoot(dlg.get(), QStringLiteral("suppliers"));
        }
        theApp.CloseConnection();
    }

    void limitsAndRestrictions()
    {
        theApp.OpenConnection();
        {
            auto dlg = Shown(std::make_unique<CLimit>());
            // The forecast against the first supplier.
            if (auto* supplier = dlg->findChild<QComboBox*>(QString::number(CLimit::IDC_SUPPLIER));
                supplier && supplier->count() > 0)
                supplier->setCurrentIndex(0);
            Shoot(dlg.get(), QStringLiteral("limits"));
        }
        {
            // Built while the connection opened for the limits screen is still open; it is closed
            // only after this block.
            auto dlg = Shown(std::make_unique<CNumLimit>());
            Shoot(dlg.get(), QStringLiteral("numlimit"));
        }
        theApp.CloseConnection();
        // "9" is restricted only for the CLimit2Digit shot and cleared afterwards, so later
        // screens see no restricted digits.
        theApp.m_strRestrictedDigits = QStringLiteral("9");
        {
            auto dlg = Shown(std::make_unique<CLimit2Digit>());
            Shoot(dlg.get(), QStringLiteral("restricted"));
        }
        theApp.m_strRestrictedDigits.clear();
    }

    void entryFormats()
    {
        auto dlg = Shown(std::make_unique<CConfig>());
        // A usual choice, shown only: three, two, running digits, then F1 to F8.
        const int lists[11] = {CConfig::IDC_THREE_LIST,  CConfig::IDC_TWO_LIST,    CConfig::IDC_ONE_LIST,
                               CConfig::IDC_F1_LIST,     CConfig::IDC_F1_LIST + 1, CConfig::IDC_F1_LIST + 2,
                               CConfig::IDC_F1_LIST + 3, CConfig::IDC_F1_LIST + 4, CConfig::IDC_F1_LIST + 5,
                               CConfig::IDC_F1_LIST + 6, CConfig::IDC_F1_LIST + 7};
        // Matched by item data, not by position: findData returns -1 when no item carries the
        // value, and setCurrentIndex(-1) leaves that box empty.
        const int chosen[11] = {0, 3, 4, 0, 1, 2, 3, 4, 5, 6, 8};
        for (int i = 0; i < 11; ++i) {
            // Each combo box is found by an object name equal to its control id written as a
            // number; the F-key ids are IDC_F1_LIST plus 0 to 7.
            auto* list = dlg->findChild<QComboBox*>(QString::number(lists[i]));
            QVERIFY(list);
            list->setCurrentIndex(list->findData(chosen[i]));
        }
        Shoot(dlg.get(), QStringLiteral("formats"));
    }

    void betEntry()
    {
        // Any message texts it gathers during the slot are printed if the row check below fails.
        MessageScript messages;
        auto dlg = Shown(std::make_unique<CTrans>());
        // A slip typed as the operator types it: number, Enter, amounts.
        const auto type = [&](const QString& text) {
            for (QChar c : text) {
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(Qt::Key_0 + c.digitValue()), QString(c),
                                    Qt::NoModifier);
            }
        };
        const auto enter = [&] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(), Qt::Key_Return);
        };
        // Each line is a number and then three amounts, each followed by Return: "321", Return,
        // "100", Return, "20", Return, "50", Return.
        dlg->m_editDigit->setFocus();
        const QList<QStringList> lines = {
            {"321", "100", "20", "50"}, {"45", "200", "0", "100"}, {"69", "50", "0", "50"}};
        for (const QStringList& line : lines) {
            for (const QString& part : line) {
                type(part);
                enter();
            }
        }
        // The draw's totals as the refresh every five seconds shows them.
        CTrans::RefreshTotals(dlg.get());
        // A fourth slip is left half typed, with number 852 entered and 40 typed but not
        // confirmed, so the picture shows entry in progress.
        type("852");
        enter();
        type("40");
        Shoot(dlg.get(), QStringLiteral("trans"));
        // The three confirmed slips give at least three rows; this is checked after the picture is
        // taken.
        QVERIFY2(dlg->m_list->rowCount() >= 3, qPrintable(messages.Texts()));
    }

    void layOff()
    {
        auto dlg = Shown(std::make_unique<CCut>());
        // Sets the first share to 100 when that field exists; the picture is taken before the
        // lay-off runs.
        if (auto* share = dlg->findChild<QLineEdit*>(QString::number(CCut::IDC_SHARE1)))
            share->setText(QStringLiteral("100"));
        Shoot(dlg.get(), QStringLiteral("layoff"));
        // The round itself, so the winnings below count a lay-off.
        MessageScript messages;
        dlg->OnLayOff();
        // 1 is QDialog::Accepted; any message texts shown during the round go into the failure
        // text.
        QVERIFY2(dlg->result() == 1, qPrintable(messages.Texts()));
    }

    void resultAndWinnings()
    {
        // The draw result is stored before the result and winnings screens open, so both screens
        // read it.
        m_f->Result(QStringLiteral("123456"), QStringLiteral("45"), QStringLiteral("321"), QStringLiteral("852"),
                    QStringLiteral("069"), QStringLiteral("710"));
        theApp.OpenConnection();
        {
            auto dlg = Shown(std::make_unique<CResprof>());
            Shoot(dlg.get(), QStringLiteral("result"));
        }
        {
            MessageScript messages;
            auto dlg = Shown(std::make_unique<CCalc>());
            // The winnings are calculated first, then the screen is shot with the calculation
            // done.
            QVERIFY2(dlg->OnOK(), qPrintable(messages.Texts()));
            Shoot(dlg.get(), QStringLiteral("winnings"));
        }
        theApp.CloseConnection();
    }

    void aReportInTheMainWindow()
    {
        // Report files are put in the application folder before the report command needs them.
        InstallReportFiles(theApp.m_strAppDir);
        MessageScript messages;
        CMainFrame frame;
        frame.resize(1000, 700);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The winnings report of the whole draw (F10): every customer.
        WhenModalOpens([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->accept();
        });
        frame.RunCommand(ID_WINNER_REPORT);
        // The report must open as exactly one MDI subwindow; at(0) below relies on this check.
        QVERIFY2(frame.MdiArea()->subWindowList().size() == 1, qPrintable(messages.Texts()));
        // Maximised so the report fills the main window in the picture.
        frame.MdiArea()->subWindowList().at(0)->showMaximized();
        Shoot(&frame, QStringLiteral("report"));
    }

    void receipts()
    {
        // One connection covers both dialogs and closes when the slot ends.
        ScopedConnection open;
        {
            auto dlg = Shown(std::make_unique<CCustpay>());
            Shoot(dlg.get(), QStringLiteral("receipts"));
        }
        // The chooser of the spreadsheet import, without "all".
        auto chooser = Shown(std::make_unique<CSelcus>(nullptr, 1));
        Shoot(chooser.get(), QStringLiteral("choosecustomer"));
    }

    // Runs last: every picture a page of the manual shows was made above.
    void everyPictureOfTheManualIsMade()
    {
        // Reads the manual's pages from the source tree, not from the build folder the pictures go
        // to.
        const QDir help(QStringLiteral(KORVAL_SOURCE_DIR "/res/help"));
        const QStringList pages = help.entryList({QStringLiteral("*.html")}, QDir::Files);
        QVERIFY(pages.contains(QStringLiteral("index.html")));
        // Captures the base name in src="img/NAME.png"; a name containing a slash, or a file that
        // is not .png, does not match.
        static const QRegularExpression picture(QStringLiteral("<img[^>]*src=\"img/([^\"/]+)\\.png\""));
        QStringList missing;
        for (const QString& page : pages) {
            QFile file(help.filePath(page));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = picture.globalMatch(text); m.hasNext();) {
                const QString name = m.next().captured(1);
                // Each reference with no picture in m_written is reported as page:name.
                if (!m_written.contains(name))
                    missing << page + u':' + name;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }

    // A link between the pages leads to a page and a place that are there.
    void everyLinkOfTheManualLeadsSomewhere()
    {
        const QDir help(QStringLiteral(KORVAL_SOURCE_DIR "/res/help"));
        QHash<QString, QString> texts;
        for (const QString& page : help.entryList({QStringLiteral("*.html")}, QDir::Files)) {
            QFile file(help.filePath(page));
            QVERIFY(file.open(QIODevice::ReadOnly));
            texts.insert(page, QString::fromUtf8(file.readAll()));
        }
        // Group 1 is the file before any '#', group 2 the fragment: href="calc.html#odds" gives
        // calc.html and odds, while href="#top" gives an empty file, so the current page is the
        // target.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#]*)(?:#([^\"]*))?\""));
        QStringList broken;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            for (auto m = link.globalMatch(it.value()); m.hasNext();) {
                const auto hit = m.next();
                const QString target = hit.captured(1).isEmpty() ? it.key() : hit.captured(1);
                // The stylesheet is not among the .html pages read above, so it is skipped.
                if (target == QLatin1String("style.css"))
                    continue;
                const QString place = hit.captured(2);
                // A link is broken when its page is not among the .html files, or when it names a
                // place but the target page has no id="place" text.
                if (!texts.contains(target)
                    || (!place.isEmpty() && !texts[target].contains(QStringLiteral("id=\"%1\"").arg(place))))
                    broken << it.key() + QStringLiteral(" -> ") + hit.captured(0);
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u' ')));
    }
};

}  // namespace

// QTEST_MAIN creates the QApplication and runs the slots in declaration order, including
// initTestCase and cleanupTestCase.
QTEST_MAIN(TestManualShots)
#include "tst_manualshots.moc"
