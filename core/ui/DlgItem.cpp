#include "core/ui/DlgItem.h"

#include "core/Dialect.h"

#include <QWidget>

void SetDlgItemMoney(QWidget* window, int id, double amount)
{
    if (!window)
        return;
    if (QWidget* control = window->findChild<QWidget*>(QString::number(id)))
        control->setProperty("text", FormatMoney(amount));
}
