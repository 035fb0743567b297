#pragma once
// The window the program shows from its first moment until the main frame
// takes over: what start-up is doing, and how far the check of a file
// database is.
#include "core/SqliteCheckProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class StartupWindow : public QWidget {
public:
    StartupWindow();
    // Shows the check's stage and how far it is, and lets the window paint.
    void Show(const SqliteCheckProgress& progress);

    // The Thai text of a check: what it checks, why so deep, which stage;
    // the bar shows how far the stage is.
    static QString Text(const SqliteCheckProgress& progress);

private:
    QLabel* m_text;
    QProgressBar* m_bar;
};
