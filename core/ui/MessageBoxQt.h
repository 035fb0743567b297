#pragma once
// The running program's message boxes: AppMessageBox shown as a Qt message
// box with the caption, text, buttons, icon and default button its MB_*
// flags ask for.
#include "core/MessageBox.h"

#include <QMessageBox>
#include <memory>

struct QtMessageBoxLayout {
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};

// The buttons, icon and default button of MB_* flags.
QtMessageBoxLayout MessageBoxLayoutFor(unsigned type);

// IDOK, IDCANCEL, IDYES or IDNO of a pressed button.
int MessageBoxResultOf(QMessageBox::StandardButton button);

// The box AppMessageBox shows for a request, not yet shown. Its text is
// plain, and its label leaves room for the glyphs that reach above the
// first line and below the last (Thai marks stacked over a vowel, vowels
// under a tall consonant).
std::unique_ptr<QMessageBox> BuildQtMessageBox(const MessageRequest& request, QWidget* parent = nullptr);

// Makes AppMessageBox show Qt message boxes from now on.
void InstallQtMessageHandler();
