#include "core/ui/LotDigit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace {
bool IsAccepted(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}

bool IsEditingShortcut(QKeyEvent* event)
{
    // The clipboard and undo keys go through the typed-character filter in
    // this control, so they do nothing; the context menu still pastes.
    for (auto key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
                     QKeySequence::SelectAll})
        if (event->matches(key))
            return true;
    return false;
}
}  // namespace

CLotDigit::CLotDigit(QWidget* parent) : QLineEdit(parent), m_crBack(255, 227, 255)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_crBack);
    setPalette(pal);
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
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CLotDigit::inputMethodEvent(QInputMethodEvent* event)
{
    // A Thai input method commits whole characters without key presses.
    const QString commit = event->commitString();
    for (QChar c : commit) {
        if (!IsAccepted(c)) {
            QInputMethodEvent dropped;
            QLineEdit::inputMethodEvent(&dropped);
            event->accept();
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}
