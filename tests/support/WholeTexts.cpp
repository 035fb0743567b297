#include "support/WholeTexts.h"

#include "core/ui/ColorStatic.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryFile>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <algorithm>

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
        // The grid line is drawn inside the cell, on its right.
        const int grid = table->showGrid() ? 1 : 0;
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->isColumnHidden(c) || table->columnWidth(c) == 0)
                continue;
            for (int r = 0; r < table->rowCount(); ++r) {
                const QTableWidgetItem* item = table->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                const QFontMetrics fm(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
                if (fm.horizontalAdvance(item->text()) > table->columnWidth(c) - 2 * margin - grid)
                    cut << QStringLiteral("%1[%2,%3]: %4").arg(Name(table)).arg(r).arg(c).arg(item->text());
            }
        }
    }
    return cut;
}

QStringList ShortLabels(QWidget* window)
{
    QStringList shortOnes;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!Shown(label) || label->text().isEmpty())
            continue;
        // Where the label lays out its text: inside its margin, and its
        // indent on the side it is aligned to.
        QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = label->fontMetrics().horizontalAdvance(u'x') / 2 - label->margin();
        if (indent > 0) {
            if (label->alignment() & Qt::AlignTop)
                room.setTop(room.top() + indent);
            if (label->alignment() & Qt::AlignBottom)
                room.setBottom(room.bottom() - indent);
        }
        const int around = 3 * label->fontMetrics().height();
        QImage image(label->width() + 2 * around, label->height() + 2 * around, QImage::Format_Grayscale8);
        image.setDotsPerMeterX(qRound(label->logicalDpiX() / 0.0254));
        image.setDotsPerMeterY(qRound(label->logicalDpiY() / 0.0254));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.translate(around, around);
            painter.setPen(Qt::black);
            painter.setFont(label->font());
            const bool rich = label->textFormat() == Qt::RichText
                              || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            const bool selectable =
                label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            if (rich || selectable) {
                // Rich or selectable text: the label lays it out as a document.
                QTextDocument document;
                document.documentLayout()->setPaintDevice(&image);
                document.setDocumentMargin(0);
                document.setDefaultFont(label->font());
                if (rich)
                    document.setHtml(label->text());
                else
                    document.setPlainText(label->text());
                if (label->wordWrap())
                    document.setTextWidth(room.width());
                const QRect at =
                    QStyle::alignedRect(Qt::LeftToRight, label->alignment(), document.size().toSize(), room);
                painter.translate(at.topLeft());
                document.drawContents(&painter);
            } else {
                const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextDontClip;
                painter.drawText(room, flags, label->text());
            }
        }
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            if (std::any_of(row, row + image.width(), [](uchar grey) { return grey < 255; })) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0)
            continue;
        // The rows the label shows: its own, less what its window cuts off.
        const QRect inWindow = QRect(label->mapTo(window, QPoint(0, 0)), label->size()) & window->rect();
        const int firstShown = around + inWindow.top() - label->mapTo(window, QPoint(0, 0)).y();
        const int lastShown = firstShown + inWindow.height() - 1;
        const int above = firstShown - top;
        const int below = bottom - lastShown;
        if (above > 0 || below > 0)
            shortOnes << QStringLiteral("%1: %2 rows cut above, %3 below (%4)")
                             .arg(Name(label))
                             .arg(std::max(0, above))
                             .arg(std::max(0, below))
                             .arg(label->text().left(40).replace(u'\n', u' '));
    }
    return shortOnes;
}

DesktopFont::DesktopFont(const QString& family, int points) : m_before(QApplication::font())
{
    if (family.isEmpty())
        return;
    QFont font(family);
    font.setPointSize(points);
    m_found = QFontInfo(font).family() == family;
    QApplication::setFont(font);
}

DesktopFont::~DesktopFont()
{
    QApplication::setFont(m_before);
}

QString SaveWindowImage(QWidget* window, const QString& name)
{
    const QString dir = QStringLiteral(KORVAL_BINARY_DIR "/tests/screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    window->grab().save(path);
    return path;
}

int RunOnScreen(QSize screen, int argc, char** argv, const std::function<int(int, char**)>& run)
{
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                          .arg(screen.width())
                          .arg(screen.height())
                          .toUtf8());
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    return run(argc, argv);
}
