#pragma once
// The running program's message boxes: AppMessageBox shown as a Qt message
// box with the caption, text, buttons, icon and default button its MB_*
// flags ask for.
#include "core/MessageBox.h"

#include <QMessageBox>

struct QtMessageBoxLayout {
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};

// The buttons, icon and default button of MB_* flags.
QtMessageBoxLayout MessageBoxLayoutFor(unsigned type);

// IDOK, IDCANCEL, IDYES or IDNO of a pressed button.
int MessageBoxResultOf(QMessageBox::StandardButton button);

// Makes AppMessageBox show Qt message boxes from now on.
void InstallQtMessageHandler();
