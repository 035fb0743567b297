#include "core/ui/FormDialog.h"

#include <QKeyEvent>

void FormDialog::OnOK()
{
    focusNextChild();
}

void FormDialog::keyPressEvent(QKeyEvent* event)
{
    // A focused push button has taken its Enter before it gets here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
