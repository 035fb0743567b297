#pragma once
// Edit for bet numbers and amounts: only digits, the decimal point and
// editing keys get in; "*" asks the owning dialog to reverse the number.
// One guard on the field's text takes every change as typing would: digits,
// one decimal point where the field takes it, no more characters than the
// field's length. Text pasted (by the menu, the keys or the selection's
// middle button), dropped, composed by an input method or inserted by any
// other way that the guard refuses is refused whole, the operator is told,
// and the field keeps its text; a refused key is only not taken.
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

    // The field's length. The guard keeps it, not the line edit, which
    // would cut longer inserted text to it without a word; text already
    // longer (a stored amount loaded whole) stays as it is.
    void setMaxLength(int length) { m_nLength = length; }
    int maxLength() const { return m_nLength; }
    // Bet numbers take digits only; amounts take one decimal point too.
    void SetDigitsOnly(bool digitsOnly) { m_bDigitsOnly = digitsOnly; }
    // Whether the guard takes `text` as the field's whole text.
    bool Takes(const QString& text) const;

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
    friend class LotDigitGuard;
    // The clipboard's text in place of the selection, when typing would take it.
    void PasteTyped();
    void RefuseText(const QString& text);
    // The guard refused `result` as the field's text: a change not made by
    // a key is told, once the change has been undone.
    void Refused(const QString& result);

    QColor m_crBack;
    int m_nLength = 32767;
    bool m_bDigitsOnly = false;
    // A key is being typed: what the guard refuses is only not taken.
    bool m_bTyping = false;
    bool m_bNotePending = false;
    // The text as it was before the change the guard is asked about.
    QString m_strShown;
};
