#include "core/ui/LotDigit.h"

#include "core/MessageBox.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

namespace {
bool IsAccepted(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}

bool IsEditingShortcut(QKeyEvent* event)
{
    // The other clipboard and undo keys do nothing in this control.
    for (auto key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                     QKeySequence::SelectAll})
        if (event->matches(key))
            return true;
    return false;
}
}  // namespace

// Every change of the field's text passes here, whatever made it: a text
// the guard refuses is undone by the line edit itself.
class LotDigitGuard : public QValidator {
public:
    explicit LotDigitGuard(CLotDigit* edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString& input, int&) const override
    {
        if (m_edit->Takes(input))
            return Acceptable;
        m_edit->Refused(input);
        return Invalid;
    }

private:
    CLotDigit* m_edit;
};

CLotDigit::CLotDigit(QWidget* parent) : QLineEdit(parent), m_crBack(255, 227, 255)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_crBack);
    setPalette(pal);
    setValidator(new LotDigitGuard(this));
    // While the line edit checks a change, its text is already the new one.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_strShown = text; });
}

CLotDigit::~CLotDigit() = default;

void CLotDigit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const QString text = event->text();

    // Enter belongs to the dialog (it commits the entry): the line edit
    // lets it through to its parent.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Asterisk || text == QLatin1String("*")) {
        event->accept();
        emit digitStar();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        PasteTyped();
        return;
    }
    if (IsEditingShortcut(event)) {
        event->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Keys without a character (arrows, Home, End, function keys) keep
    // their usual meaning.
    if (text.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && text.size() == 1 && IsAccepted(text[0])) {
        m_bTyping = true;
        QLineEdit::keyPressEvent(event);
        m_bTyping = false;
        return;
    }
    event->accept();
}

void CLotDigit::inputMethodEvent(QInputMethodEvent* event)
{
    // A Thai input method commits whole characters without key presses.
    const QString commit = event->commitString();
    if (!commit.isEmpty()) {
        QString result = text();
        if (hasSelectedText())
            result.replace(selectionStart(), selectionLength(), commit);
        else
            result.insert(cursorPosition(), commit);
        if (!Takes(result)) {
            QInputMethodEvent dropped;
            QLineEdit::inputMethodEvent(&dropped);
            event->accept();
            RefuseText(commit);
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void CLotDigit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    // The menu's Paste goes through the same check as the paste keys.
    for (QAction* action : menu->actions())
        if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste)
            || disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
            connect(action, &QAction::triggered, this, &CLotDigit::PasteTyped);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CLotDigit::dropEvent(QDropEvent* event)
{
    const QString dropped = event->mimeData() ? event->mimeData()->text() : QString();
    // Text moved inside the field is the field's own.
    if (!dropped.isEmpty() && event->source() != this) {
        QString result = text();
        result.insert(cursorPositionAt(event->position().toPoint()), dropped);
        if (!Takes(result)) {
            event->ignore();
            RefuseText(dropped);
            return;
        }
    }
    QLineEdit::dropEvent(event);
}

void CLotDigit::PasteTyped()
{
    const QString pasted = QGuiApplication::clipboard()->text();
    if (pasted.isEmpty() || isReadOnly())
        return;
    QString result = text();
    if (hasSelectedText())
        result.replace(selectionStart(), selectionLength(), pasted);
    else
        result.insert(cursorPosition(), pasted);
    if (!Takes(result)) {
        RefuseText(pasted);
        return;
    }
    insert(pasted);
}

bool CLotDigit::Takes(const QString& text) const
{
    qsizetype points = 0;
    for (QChar c : text) {
        if (!IsAccepted(c))
            return false;
        if (c == u'.')
            ++points;
    }
    // Typing stops at the field's length; text cut to it is not what was
    // meant. Text the field already holds past it (set by the program) may
    // still lose characters.
    if (text.size() > m_nLength && text.size() > m_strShown.size())
        return false;
    return points <= (m_bDigitsOnly ? 0 : 1);
}

void CLotDigit::Refused(const QString& result)
{
    // The text the field holds is asked about too (by the line edit's own
    // checks): only a change is refused.
    if (m_bTyping || m_bNotePending || result == m_strShown)
        return;
    // What was put in: the part of the refused text between what it keeps
    // of the field's text before and after.
    const QString& before = m_strShown;
    qsizetype head = 0;
    while (head < before.size() && head < result.size() && before[head] == result[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < result.size() - head
           && before[before.size() - 1 - tail] == result[result.size() - 1 - tail])
        ++tail;
    const QString inserted = result.mid(head, result.size() - head - tail);
    // Told once the line edit has undone the change, out of its check.
    m_bNotePending = true;
    QMetaObject::invokeMethod(
        this,
        [this, inserted] {
            m_bNotePending = false;
            RefuseText(inserted);
        },
        Qt::QueuedConnection);
}

void CLotDigit::RefuseText(const QString& text)
{
    QString shown = text.simplified();
    if (shown.size() > 20)
        shown = shown.left(20) + QStringLiteral("…");
    const bool point = !m_bDigitsOnly;
    // 32767 is the edit's own default, not a length anyone set.
    const QString length = m_nLength < 32767 ? QStringLiteral(" ไม่เกิน %1 ตัว").arg(m_nLength) : QString();
    AppMessageBox(QStringLiteral("ไม่ได้ใส่ \"%1\" ในช่องนี้ เพราะช่องนี้รับเฉพาะตัวเลข%2%3\nช่องนี้ยังเป็นค่าเดิม")
                      .arg(shown, point ? QStringLiteral(" และจุดทศนิยม") : QString(), length),
                  QStringLiteral("คำเตือน"), MB_ICONEXCLAMATION);
}
