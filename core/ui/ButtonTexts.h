#pragma once
// The buttons of every box and dialog the program shows speak Thai: the
// standard buttons of its message boxes and of Qt's own dialogs (file,
// print), and the buttons its dialogs name the same way.
#include <QDialogButtonBox>
#include <QString>

class QTranslator;

// The Thai text of a standard button; empty for one the program never shows.
QString ThaiButtonText(QDialogButtonBox::StandardButton button);
// The button that deletes what a dialog names.
QString ThaiDeleteText();

// Gives Qt's own dialogs these texts from now on; the translator, owned by
// the application. Installed after any translation of Qt, so that it wins.
QTranslator* InstallThaiButtonTexts();
