#include "core/ui/TextFit.h"

#include "core/ui/ColorStatic.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPaintDevice>
#include <algorithm>

namespace {

// The glyphs that reach furthest: tone marks stacked over upper vowels on
// tall consonants, lower vowels under consonants with a tail, and Latin
// accents and descenders for the rest.
const QString kReachingGlyphs = QStringLiteral("ปั๊ปิ๋ฟื้ฝี่ ญูฐู้ฎุฏุฤๅ Ágjy");

QMargins MeasureInk(const QFont& font, QPaintDevice& device)
{
    const QFontMetrics metrics(font, &device);
    // Room around the line for ink that passes it.
    const int spare = 2 * metrics.height();
    QImage image(metrics.horizontalAdvance(kReachingGlyphs) + 2 * spare, 5 * metrics.height(), QImage::Format_Grayscale8);
    image.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
    image.fill(Qt::white);
    QRect line;
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Laid out as a label lays out its lines, fallback fonts included.
        painter.drawText(QRect(spare, spare, image.width() - 2 * spare, image.height() - 2 * spare),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, kReachingGlyphs, &line);
    }
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        if (std::any_of(row, row + image.width(), [](uchar grey) { return grey < 255; })) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    return QMargins(0, std::max(0, line.top() - top), 0, std::max(0, bottom - line.bottom()));
}

}  // namespace

QMargins InkBeyondLines(const QFont& font, QPaintDevice& device)
{
    // Measured once per font and screen resolution: dialogs show many labels.
    static QHash<QString, QMargins> measured;
    const QString key = font.key() + u'@' + QString::number(device.logicalDpiY());
    const auto known = measured.constFind(key);
    if (known != measured.constEnd())
        return *known;
    return measured[key] = MeasureInk(font, device);
}

void FitLabelToText(QLabel* label)
{
    // Pictures have no lines; the totals draw their own text to size.
    if (!label->pixmap().isNull() || qobject_cast<CColorStatic*>(label))
        return;
    label->ensurePolished();
    const QMargins ink = InkBeyondLines(label->font(), *label);
    QMargins margins = label->contentsMargins();
    margins.setTop(std::max(margins.top(), ink.top()));
    margins.setBottom(std::max(margins.bottom(), ink.bottom()));
    if (margins != label->contentsMargins())
        label->setContentsMargins(margins);
}

void FitDialogToText(QWidget* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>())
        FitLabelToText(label);
    QLayout* layout = dialog->layout();
    if (!layout)
        return;
    layout->activate();
    QSize need = dialog->size().expandedTo(dialog->sizeHint());
    // Wrapped lines need more height the narrower they are.
    if (layout->hasHeightForWidth())
        need.setHeight(std::max(need.height(), layout->totalHeightForWidth(need.width())));
    if (need != dialog->size())
        dialog->resize(need);
}
