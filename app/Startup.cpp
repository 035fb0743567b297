/*
 * Runs the windowed start-up in a fixed order. RunKorval2 creates the QApplication and installs
 * translations, button texts and the message handler. InitInstance then opens the database behind
 * a StartupWindow that reports the check's progress, maximises the main frame, runs the logon and
 * prepares the draw date. A null frame ends the program with the exit code InitInstance set.
 * Otherwise the event loop runs, the frame is destroyed, and only then is the database's clean
 * close recorded.
 */
#include "app/Startup.h"

#include "app/MainFrm.h"
#include "app/StartupWindow.h"
#include "core/AppCleanClose.h"
#include "core/App.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonTexts.h"
#include "core/ui/Logon.h"
#include "core/ui/MessageBoxQt.h"
#include "res/Icons.h"
#include "res/Strings.h"

#include <QApplication>
#include <QTranslator>

std::unique_ptr<CMainFrame> InitInstance(const QString& programFolder, int* exitCode)
{
    *exitCode = 0;
    const QString computerName = CKorval2App::ReadComputerName();
    {
        // Shown at once: checking a large file database takes seconds.
        StartupWindow window;
        window.show();
        // Lets the window paint before the database open blocks the thread; user input is excluded
        // so no clicks queue up meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Declared after the window, so it is destroyed first; the callback that holds the window
        // by reference cannot outlive it, and both end at the brace before the main frame appears.
        SqliteOpenCheckScope plan(StartupCheckPlanner([&window](const SqliteCheckProgress& p) { window.Show(p); }));
        if (!theApp.StartupDatabase(programFolder, ShowNotice)) {
            *exitCode = 1;
            return nullptr;
        }
    }

    auto frame = std::make_unique<CMainFrame>();
    frame->showMaximized();

    CLogon logon(frame.get());
    // A cancelled logon returns null with exitCode still 0, which RunKorval2 records as a clean
    // close.
    if (logon.DoModal() == 0)
        return nullptr;

    theApp.AfterLogon(logon.m_dtDrawDate.date(), computerName, ShowNotice);
    const QString closeBetting = theApp.CloseBettingItemText(ShowNotice);
    if (!closeBetting.isEmpty())
        frame->AddCloseBettingItem(closeBetting);
    return frame;
}

QTranslator* InstallQtTranslations(const QLocale& locale, const QString& folder)
{
    // Parented to the application so it lives as long as the application; on a failed load the
    // unique_ptr deletes it, and on success release hands ownership to that parent.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

int RunKorval2(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(LoadResString(IDS_APP_NAME));
    QApplication::setWindowIcon(LoadResIcon(128));
    InstallQtTranslations();
    InstallThaiButtonTexts();
    InstallQtMessageHandler();

    int exitCode = 0;
    std::unique_ptr<CMainFrame> frame = InitInstance(QApplication::applicationDirPath(), &exitCode);
    if (!frame) {
        // A cancelled logon ends cleanly too; a failed start-up records nothing.
        if (exitCode == 0)
            RecordCleanCloseOfDatabase();
        return exitCode;
    }
    const int result = QApplication::exec();
    // The frame goes before the clean close is recorded, so nothing of it runs after the record.
    frame.reset();
    RecordCleanCloseOfDatabase();
    return result;
}
