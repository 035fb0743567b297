#pragma once
// Edit for bet numbers and amounts: only digits, the decimal point and
// editing keys get in; "*" asks the owning dialog to reverse the number.
// Text pasted (by the menu or the keys), dropped or composed by an input
// method gets in only as typing would let it: otherwise it is refused whole,
// the operator is told, and the field keeps its text.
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
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The clipboard's text in place of the selection, when typing would take it.
    void PasteTyped();
    // Whether typing could have made `result` by typing `inserted` here.
    bool TakesTyped(const QString& inserted, const QString& result) const;
    void RefuseText(const QString& text);

    QColor m_crBack;
};
