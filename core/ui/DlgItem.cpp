#include "core/ui/DlgItem.h"

#include "core/Dialect.h"

#include <QStyle>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>

namespace {
void SetDlgItemText(QWidget* window, int id, const QString& text)
{
    if (!window)
        return;
    if (QWidget* control = window->findChild<QWidget*>(QString::number(id)))
        control->setProperty("text", text);
}
}  // namespace

void SetDlgItemMoney(QWidget* window, int id, double amount)
{
    SetDlgItemText(window, id, FormatMoney(amount));
}

void SetDlgItemMoneyToSatang(QWidget* window, int id, double amount)
{
    SetDlgItemText(window, id, FormatMoneyToSatang(amount));
}

void FitColumnsToTexts(QTableWidget* table)
{
    // The room item views leave on each side of a cell's text.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    for (int c = 0; c < table->columnCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, c);
            if (!item || item->text().isEmpty())
                continue;
            const QFontMetrics fm(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
            widest = std::max(widest, fm.horizontalAdvance(item->text()));
        }
        const int need = widest + 2 * margin + 1;  // and the grid line
        if (widest > 0 && table->columnWidth(c) < need)
            table->setColumnWidth(c, need);
    }
}
