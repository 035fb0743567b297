#include "core/ui/FormDialog.h"

#include "core/ui/TextFit.h"

#include <QPushButton>
#include <QToolButton>
#include <QKeyEvent>

void FormDialog::OnOK()
{
    focusNextChild();
}

void FormDialog::keyPressEvent(QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A focused button answers Enter as a click; anywhere else Enter
        // only moves on to the next field.
        // (check boxes are fields: Enter moves on from them too).
        QAbstractButton* button = qobject_cast<QPushButton*>(focusWidget());
        if (!button)
            button = qobject_cast<QToolButton*>(focusWidget());
        if (button && button->isEnabled())
            button->click();
        else
            OnOK();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormDialog::showEvent(QShowEvent* event)
{
    // After the dialog has set up its fields, which may show or hide some.
    FitDialogToText(this);
    QDialog::showEvent(event);
}
