#include "core/ui/ColorStatic.h"

CColorStatic::CColorStatic(QWidget* parent)
    : QLabel(parent)
    , m_crText(0, 0, 0)
    , m_crBack(255, 255, 255)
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
    return (clientHeight - 1) * logicalDpiY / 72;
}

void CColorStatic::PreSubclassWindow()
{
    m_font = font();
    const int pixels = FontPixelSize(contentsRect().height(), logicalDpiY());
    if (pixels > 0)
        m_font.setPixelSize(pixels);
    setFont(m_font);
    m_fontSized = true;
}

void CColorStatic::showEvent(QShowEvent* event)
{
    if (!m_fontSized)
        PreSubclassWindow();
    QLabel::showEvent(event);
}
