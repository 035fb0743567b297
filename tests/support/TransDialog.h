#pragma once
// The bet-entry dialog as the operator finds it when opened from the menu,
// and the operator's keys on it.
#include "betting/ui/Trans.h"
#include "core/ui/LotDigit.h"

#include "support/MessageScript.h"

#include <QStringList>
#include <QTest>
#include <QVariant>
#include <functional>
#include <memory>

class Fixture;
class TestDb;

// The program's database on `engine` for the entry, used as computer PC1
// with rate set 1; null where no test database could be made.
std::unique_ptr<TestDb> EntryDatabase(int engine);

// A new dialog in `dlg`, shown and active, the cursor in the number field.
inline CTrans* OpenTransDialog(std::unique_ptr<CTrans>& dlg)
{
    dlg.reset(new CTrans);
    dlg->show();
    dlg->activateWindow();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        qWarning("dialog not active");
    dlg->m_editDigit->setFocus();
    return dlg.get();
}

// Where the keys go: the widget with the focus, else the dialog.
QWidget* EntryFocus(QWidget* dialog);
void PressKey(QWidget* dialog, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Each character as typed: a digit by its key, anything else by its text.
void TypeKeys(QWidget* dialog, const QString& text);
// A number and the amounts of the visible fields, each with Enter.
void TypeLine(QWidget* dialog, const QString& number, const QStringList& amounts);

// The list line of `number`, the first from the top; -1 where none is.
int ListRowOf(const CTrans& dialog, const QString& number);
// Enter on a list line: the line is loaded for editing.
void LoadListLine(CTrans& dialog, int row);
// The spread list, opened with ".", answered with the digits and the upper
// amount and confirmed.
void AnswerSpreadList(CTrans& dialog, const QString& digits, const QString& upper);

// The number field and the three amount fields, "d|f1|f2|f3".
QString ShownFields(const CTrans& dialog);
QString HintShown(const CTrans& dialog);

// The shortest text that reads back as the very same double.
QString ExactAmount(const QVariant& v);
// An amount as the list shows it: satang only where there are any, "-" for 0.
QString ListedAmount(double v);

// A row of trans read as "sqorder,digit,amnt1,amnt2,amnt3,...":
// "sqorder number:upper/lower/tod", the amounts exact.
QString StoredRowText(const QVariantList& r);
// The same row as the list shows it, "number|upper|lower|tod|slip".
QString ListedRowText(const QVariantList& r, const QString& slip);

// The lines "number:upper/lower/tod@flag#slip" (separated by spaces) of
// customer 1 stored before the dialog opens; slip 1 and flag 0 unless given.
void BetStoredLines(Fixture& f, const QString& stored);

// Each box shown holds its fragment of `said`, in order, and no box more.
bool SaidInOrder(const QList<MessageRequest>& shown, const QStringList& said);
// The texts of the boxes shown, a line each, for a failure.
QString ShownTexts(const QList<MessageRequest>& shown);

// A sequence of key words played on the dialog, separated by spaces:
//   Enter, *, F1..F12   the keys
//   Load:n              Enter on the list line of number n: loaded for editing
//   Place:n             the digit place n picked with the mouse from the combo shown
//   Spread:d/u          the spread list of the digits d with upper u, confirmed
//   DelSlip             "Del..." of the slip, the slip proposed accepted
//   =d|f1|f2|f3         the number and amount fields show these texts
//   ?hint:t, ?nohint:t  the hint line holds t, or does not ("_" for a space)
//   ?hint=t             the hint line is t
//   ?place=n, ?noplace  the digit place shown, or no place shown
//   anything else       typed into the field with the focus
// A test's own words are tried first.
class TransKeys {
public:
    enum class Word { NotOwn, Done, Failed };
    // Plays `word` where it is the test's own; on Failed, `detail` says what.
    using OwnWords = std::function<Word(const QString& word, QString& detail)>;

    explicit TransKeys(CTrans& dialog, OwnWords own = {}) : m_dialog(dialog), m_own(std::move(own)) {}

    // Plays every word; "" once all went, or the first failure,
    // "at WORD of "KEYS"" and what was found.
    QString Play(const QString& keys);

private:
    bool PlayWord(const QString& word, QString& detail);

    CTrans& m_dialog;
    OwnWords m_own;
};
