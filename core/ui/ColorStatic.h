#pragma once
// Static text with its own colours and a font as tall as the control, for
// the running totals of the bet-entry dialog.
#include <QColor>
#include <QFont>
#include <QLabel>

class CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    ~CColorStatic() override;

    void SetColors(const QColor& back, const QColor& text);
    QColor BackColor() const { return m_crBack; }
    QColor TextColor() const { return m_crText; }

    // Sizes the font to the control's present height. Runs by itself when
    // the control is first shown; call it earlier once the geometry is set.
    void PreSubclassWindow();
    // The height of the text in pixels: the control's height in pixels read
    // as points (so the text is taller than the control).
    static int FontPixelSize(int clientHeight, int logicalDpiY);
    // The font the present text is drawn with: the control's own, made
    // smaller when the text is wider than the control, so that a total
    // always shows all its digits.
    QFont FittedFont() const;

    // The text never widens the control: a long total is drawn smaller.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyColors();

    QFont m_font;
    QColor m_crText;
    QColor m_crBack;
    bool m_fontSized = false;
};
