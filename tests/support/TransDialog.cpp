#include "support/TransDialog.h"

#include "core/App.h"
#include "core/MessageBox.h"

#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/WhenModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

std::unique_ptr<TestDb> EntryDatabase(int engine)
{
    auto db = TestDb::CreateForApp(engine);
    theApp.m_strOprno = QStringLiteral("PC1");
    theApp.m_nRateSet = 1;
    return db;
}

QWidget* EntryFocus(QWidget* dialog)
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
}

void PressKey(QWidget* dialog, int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(EntryFocus(dialog), Qt::Key(key), modifiers);
}

void TypeKeys(QWidget* dialog, const QString& text)
{
    for (QChar c : text) {
        const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, EntryFocus(dialog), key, QString(c), Qt::NoModifier);
    }
}

void TypeLine(QWidget* dialog, const QString& number, const QStringList& amounts)
{
    TypeKeys(dialog, number);
    PressKey(dialog, Qt::Key_Return);
    for (const QString& a : amounts) {
        TypeKeys(dialog, a);
        PressKey(dialog, Qt::Key_Return);
    }
}

int ListRowOf(const CTrans& dialog, const QString& number)
{
    for (int r = 0; r < dialog.m_list->rowCount(); ++r)
        if (dialog.m_list->item(r, 1)->text() == number)
            return r;
    return -1;
}

void LoadListLine(CTrans& dialog, int row)
{
    dialog.m_list->setFocus();
    dialog.m_list->selectRow(row);
    PressKey(&dialog, Qt::Key_Return);
}

void AnswerSpreadList(CTrans& dialog, const QString& digits, const QString& upper)
{
    WhenModalOpens([=](QWidget* w) {
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            QTest::qFail("the spread list did not become active", __FILE__, __LINE__);
        auto* edit = w->findChild<QLineEdit*>(QString::number(CShowDigit::IDC_DIGITS));
        edit->setFocus();
        QTest::keyClicks(edit, digits);
        QTest::keyClick(edit, Qt::Key_Return);
        // The amount typed replaces the 0 the field shows, as far as the
        // field's seven digits.
        auto* upperEdit = w->findChild<QLineEdit*>(QString::number(CShowDigit::IDC_UPPER));
        upperEdit->selectAll();
        QTest::keyClicks(upperEdit, upper);
        QTest::mouseClick(w->findChild<QAbstractButton*>(QString::number(IDOK)), Qt::LeftButton);
    });
    PressKey(&dialog, Qt::Key_Period);
}

QString ShownFields(const CTrans& dialog)
{
    return QStringList{dialog.m_editDigit->text(), dialog.m_editField1->text(), dialog.m_editField2->text(),
                       dialog.m_editField3->text()}
        .join('|');
}

QString HintShown(const CTrans& dialog)
{
    return dialog.findChild<QLabel*>(QString::number(CTrans::IDC_HINT))->text();
}

QString ExactAmount(const QVariant& v)
{
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

QString ListedAmount(double v)
{
    if (v == 0)
        return QStringLiteral("-");
    const QString text = QString::number(v, 'f', 2);
    return text.endsWith(QLatin1String(".00")) ? text.chopped(3) : text;
}

QString StoredRowText(const QVariantList& r)
{
    return QStringLiteral("%1 %2:%3/%4/%5")
        .arg(r[0].toInt())
        .arg(r[1].toString().trimmed(), ExactAmount(r[2]), ExactAmount(r[3]), ExactAmount(r[4]));
}

QString ListedRowText(const QVariantList& r, const QString& slip)
{
    return QStringList{r[1].toString().trimmed(), ListedAmount(r[2].toDouble()), ListedAmount(r[3].toDouble()),
                       ListedAmount(r[4].toDouble()), slip}
        .join('|');
}

void BetStoredLines(Fixture& f, const QString& stored)
{
    for (const QString& line : stored.split(' ', Qt::SkipEmptyParts)) {
        const QStringList a = line.section(':', 1).section('@', 0, 0).section('#', 0, 0).split('/');
        const int slip = line.contains('#') ? line.section('#', 1).toInt() : 1;
        f.Bet(1, slip, line.section(':', 0, 0), a[0].toDouble(), a[1].toDouble(), a[2].toDouble(),
              line.section('@', 1).section('#', 0, 0).toInt());
    }
}

bool SaidInOrder(const QList<MessageRequest>& shown, const QStringList& said)
{
    if (shown.size() != said.size())
        return false;
    for (int i = 0; i < said.size(); ++i)
        if (!shown[i].text.contains(said[i]))
            return false;
    return true;
}

QString ShownTexts(const QList<MessageRequest>& shown)
{
    QStringList texts;
    for (const MessageRequest& m : shown)
        texts << m.text;
    return texts.join('\n');
}

QString TransKeys::Play(const QString& keys)
{
    for (const QString& word : keys.split(' ')) {
        QString detail;
        Word own = m_own ? m_own(word, detail) : Word::NotOwn;
        if (own == Word::NotOwn)
            own = PlayWord(word, detail) ? Word::Done : Word::Failed;
        if (own == Word::Failed) {
            const QString at = QStringLiteral("at %1 of \"%2\"").arg(word, keys);
            return detail.isEmpty() ? at : at + QStringLiteral(": ") + detail;
        }
    }
    return QString();
}

bool TransKeys::PlayWord(const QString& word, QString& detail)
{
    CTrans& d = m_dialog;
    const QString arg = word.section(':', 1);
    if (word == QLatin1String("Enter")) {
        PressKey(&d, Qt::Key_Return);
    } else if (word == QLatin1String("*")) {
        PressKey(&d, Qt::Key_Asterisk);
    } else if (word == QLatin1String("DelSlip")) {
        WhenModalOpens([](QWidget* w) {
            QTest::mouseClick(w->findChild<QAbstractButton*>(QString::number(IDOK)), Qt::LeftButton);
        });
        d.m_cboSlip->activated(1);
        QTest::qWait(0);
        QCoreApplication::processEvents();
    } else if (word.startsWith(QLatin1String("Load:"))) {
        const int row = ListRowOf(d, arg);
        if (row < 0)
            return false;
        LoadListLine(d, row);
    } else if (word.startsWith(QLatin1String("Place:"))) {
        if (!d.m_cboPosition->isVisible())
            return false;
        d.m_cboPosition->setCurrentIndex(arg.toInt());
        d.m_cboPosition->activated(arg.toInt());
    } else if (word.startsWith(QLatin1String("Spread:"))) {
        AnswerSpreadList(d, arg.section('/', 0, 0), arg.section('/', 1));
        // Offscreen the entry is not made active again when the list closes.
        d.activateWindow();
        if (!QTest::qWaitForWindowActive(&d))
            return false;
    } else if (word.startsWith('=')) {
        detail = ShownFields(d);
        return detail == word.mid(1);
    } else if (word.startsWith(QLatin1String("?hint=")) || word.startsWith(QLatin1String("?hint:"))
               || word.startsWith(QLatin1String("?nohint:"))) {
        // "_" stands for a space in the hint.
        const QString text = word.mid(word.startsWith(QLatin1String("?nohint:")) ? 8 : 6).replace('_', ' ');
        detail = HintShown(d);
        if (word.startsWith(QLatin1String("?hint=")))
            return detail == text;
        return detail.contains(text) == word.startsWith(QLatin1String("?hint:"));
    } else if (word == QLatin1String("?noplace")) {
        detail = d.m_cboPosition->currentText();
        return d.m_cboPosition->isHidden();
    } else if (word.startsWith(QLatin1String("?place="))) {
        detail = d.m_cboPosition->currentText();
        return d.m_cboPosition->isVisible() && d.m_cboPosition->currentIndex() == word.mid(7).toInt();
    } else if (word.size() > 1 && word.startsWith('F')) {
        PressKey(&d, Qt::Key_F1 + word.mid(1).toInt() - 1);
    } else {
        TypeKeys(&d, word);
    }
    return true;
}
