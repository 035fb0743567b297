#pragma once
// Edit for bet numbers and amounts: only digits, the decimal point and
// editing keys get in; "*" asks the owning dialog to reverse the number.
#include <QColor>
#include <QLineEdit>

// The "reverse the typed number" request of a digit edit. Delivered as the
// digitStar() signal; the value is kept for the message table.
constexpr int WM_DIGITSTAR = 1524;

class CLotDigit : public QLineEdit {
    Q_OBJECT
public:
    explicit CLotDigit(QWidget* parent = nullptr);
    ~CLotDigit() override;

    QColor BackColor() const { return m_crBack; }

signals:
    // Emitted (directly, so the dialog has handled it before the next key
    // is read) when "*" is typed; the "*" itself is not inserted.
    void digitStar();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    QColor m_crBack;
};
