/*
 * Paints a label's text itself in the colours held in its palette. The font height is set once
 * from the control's height, when the control is first shown or when PreSubclassWindow is called.
 * At each paint the text is drawn smaller until it fits the width, and sizeHint caps the width so
 * a long text never widens the layout.
 */
#include "core/ui/ColorStatic.h"

#include <QPainter>
#include <algorithm>

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent), m_crText(0, 0, 0), m_crBack(255, 255, 255)
{
    setAutoFillBackground(true);
    ApplyColors();
}

CColorStatic::~CColorStatic() = default;

void CColorStatic::SetColors(const QColor& back, const QColor& text)
{
    m_crBack = back;
    m_crText = text;
    ApplyColors();
}

void CColorStatic::ApplyColors()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_crBack);
    pal.setColor(QPalette::WindowText, m_crText);
    setPalette(pal);
    update();
}

int CColorStatic::FontPixelSize(int clientHeight, int logicalDpiY)
{
    // Worked example: a control 25 pixels high at 96 dpi gives (25 - 1) * 96 / 72 = 32 pixels.
    return (clientHeight - 1) * logicalDpiY / 72;
}

void CColorStatic::PreSubclassWindow()
{
    m_font = font();
    const int pixels = FontPixelSize(contentsRect().height(), logicalDpiY());
    // A result of zero or less, as for a height of 1, keeps the font's own size.
    if (pixels > 0)
        m_font.setPixelSize(pixels);
    setFont(m_font);
    // Marks the sizing as done, so showEvent does not size the font again on a later show.
    m_fontSized = true;
}

QFont CColorStatic::FittedFont() const
{
    QFont f = font();
    const int room = contentsRect().width() - 2 * margin();
    int width = QFontMetrics(f).horizontalAdvance(text());
    if (room <= 0 || width <= room)
        return f;
    // Down in steps until the whole text fits; never below 6 pixels.
    int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    while (width > room && pixels > 6) {
        // Each step scales the size by room over width, but always drops at least one pixel: 40
        // pixels for text 200 wide in 150 of room gives 30.
        pixels = std::max(6, std::min(pixels - 1, pixels * room / width));
        f.setPixelSize(pixels);
        width = QFontMetrics(f).horizontalAdvance(text());
    }
    return f;
}

QSize CColorStatic::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    // The width is the label's own hint, capped at the larger of minimumWidth and 40; the height
    // is left as the label wants it.
    return {std::min(hint.width(), std::max(minimumWidth(), 40)), hint.height()};
}

QSize CColorStatic::minimumSizeHint() const
{
    return sizeHint();
}

void CColorStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(FittedFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())), int(alignment()),
                     text());
}

void CColorStatic::showEvent(QShowEvent* event)
{
    if (!m_fontSized)
        PreSubclassWindow();
    QLabel::showEvent(event);
}
