#include "support/WholeTexts.h"

#include "core/ui/ColorStatic.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>

namespace {

QString Name(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool Shown(const QWidget* w)
{
    return w->isVisibleTo(w->window()) && w->width() > 0;
}

}  // namespace

QStringList CutTexts(QWidget* window)
{
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!Shown(label) || label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        const int indent = label->indent() > 0 ? label->indent() : 0;
        const int room = label->contentsRect().width() - 2 * label->margin() - indent;
        // The totals statics draw a long text smaller instead of cutting it.
        const auto* fitted = qobject_cast<const CColorStatic*>(label);
        const QFontMetrics fm(fitted ? fitted->FittedFont() : label->font());
        if (fm.horizontalAdvance(label->text()) > room)
            cut << QStringLiteral("%1: %2").arg(Name(label), label->text());
    }
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (!Shown(edit) || edit->text().isEmpty())
            continue;
        // The frame and the edit's own margin of 2 pixels on each side.
        const int frame =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
        const QMargins m = edit->textMargins();
        const int room = edit->width() - 2 * frame - 4 - m.left() - m.right();
        if (edit->fontMetrics().horizontalAdvance(edit->text()) > room)
            cut << QStringLiteral("%1: %2").arg(Name(edit), edit->text());
    }
    for (QTableWidget* table : window->findChildren<QTableWidget*>()) {
        if (!Shown(table))
            continue;
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->isColumnHidden(c) || table->columnWidth(c) == 0)
                continue;
            for (int r = 0; r < table->rowCount(); ++r) {
                const QTableWidgetItem* item = table->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                const QFontMetrics fm(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
                if (fm.horizontalAdvance(item->text()) > table->columnWidth(c) - 2 * margin)
                    cut << QStringLiteral("%1[%2,%3]: %4").arg(Name(table)).arg(r).arg(c).arg(item->text());
            }
        }
    }
    return cut;
}

QString SaveWindowImage(QWidget* window, const QString& name)
{
    const QString dir = QStringLiteral(KORVAL_BINARY_DIR "/tests/screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    window->grab().save(path);
    return path;
}
