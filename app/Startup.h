#pragma once
// The program's windowed start-up: database, main frame, logon, draw date.
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <memory>

class CMainFrame;
class QTranslator;

// The whole program: creates the application, runs start-up and the event
// loop; returns the exit code. The command line names nothing to open.
int RunKorval2(int argc, char** argv);

// Start-up on a running application: chooses the database for the program
// folder, shows the main frame, runs the logon and prepares the draw date.
// Null when the program ends here (exitCode says how).
std::unique_ptr<CMainFrame> InitInstance(const QString& programFolder, int* exitCode);

// Qt's own dialogs (file, print) in the language of the locale, where the
// folder holds Qt's translation for it; the installed translator, or null
// when there is none and the dialogs stay as they are.
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale::system(),
                                   const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
