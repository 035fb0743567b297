#include "core/ui/ColorStatic.h"
#include "core/ui/DlgItem.h"
#include "core/ui/LotDigit.h"

#include "support/MessageScript.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Stands in for the bet-entry dialog: records, at each digit-star, what
// the number edit held, and whether Enter reached the dialog.
class EntryDialog : public QDialog {
public:
    EntryDialog()
    {
        auto* layout = new QVBoxLayout(this);
        number = new CLotDigit(this);
        amount = new CLotDigit(this);
        layout->addWidget(number);
        layout->addWidget(amount);
        // The text is read inside the signal, so starsSeen shows what the edit held when the star
        // arrived, not after later keys.
        connect(number, &CLotDigit::digitStar, this, [this] { starsSeen << number->text(); });
    }
    CLotDigit* number;
    CLotDigit* amount;
    QStringList starsSeen;
    int enters = 0;

protected:
    // Returning here keeps QDialog's own Enter handling from running, so enters counts exactly the
    // Enter presses that reached the dialog; every other key still gets the default handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            ++enters;
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

// keyClick derives the text from the key code, so this sends its own text instead; that is needed
// for Thai characters sent as Key_unknown and for the control character that Ctrl+V produces.
void TypeChar(QWidget* w, Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::sendKeyEvent(QTest::Click, w, key, text, mods);
}

// Only exact colour matches count, so blended edge pixels of text are left out.
int CountPixels(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}
}  // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void lotDigitStarBeforeNextKey();
    void lotDigitFilters_data();
    void lotDigitFilters();
    void lotDigitKeepsEditingKeys();
    void lotDigitLetsEnterThrough();
    void lotDigitBackground();
    void colorStaticDefaultColours();
    void colorStaticSetColors();
    void colorStaticFontFollowsHeight();
    void setDlgItemMoney();
};

void TestControls::lotDigitStarBeforeNextKey()
{
    EntryDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.number->setFocus();
    QSignalSpy spy(dialog.number, &CLotDigit::digitStar);

    // The star is not inserted: the text stays "1" and the request is signalled at once instead.
    QTest::keyClick(dialog.number, Qt::Key_1);
    QTest::keyClick(dialog.number, Qt::Key_Asterisk);
    // Handled synchronously: the dialog saw the star with "1" and before "2".
    QCOMPARE(spy.count(), 1);
    QCOMPARE(dialog.starsSeen, QStringList{"1"});
    QCOMPARE(dialog.number->text(), QStringLiteral("1"));
    QTest::keyClick(dialog.number, Qt::Key_2);
    QCOMPARE(dialog.starsSeen, QStringList{"1"});
    QCOMPARE(dialog.number->text(), QStringLiteral("12"));

    // The star of the numeric keypad is the same request.
    QTest::keyClick(dialog.number, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(dialog.number->text(), QStringLiteral("12"));
}

void TestControls::lotDigitFilters_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    // Every row first types "12", then sends one key; the edit must accept only ASCII digits, the
    // point and Backspace.
    QTest::addColumn<QString>("expected");  // after "12" was typed

    QTest::newRow("digit") << int(Qt::Key_7) << "7" << int(Qt::NoModifier) << "127";
    QTest::newRow("keypad digit") << int(Qt::Key_3) << "3" << int(Qt::KeypadModifier) << "123";
    QTest::newRow("point") << int(Qt::Key_Period) << "." << int(Qt::NoModifier) << "12.";
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << int(Qt::NoModifier) << "12";
    QTest::newRow("capital") << int(Qt::Key_Z) << "Z" << int(Qt::ShiftModifier) << "12";
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << int(Qt::NoModifier) << "12";
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << int(Qt::NoModifier) << "12";
    QTest::newRow("space") << int(Qt::Key_Space) << " " << int(Qt::NoModifier) << "12";
    // The key code is unknown here, so any filtering must go by the text; the Thai digit is
    // refused like a letter.
    QTest::newRow("thai") << int(Qt::Key_unknown) << QStringLiteral("ก") << int(Qt::NoModifier) << "12";
    QTest::newRow("thai digit") << int(Qt::Key_unknown) << QStringLiteral("๑") << int(Qt::NoModifier) << "12";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << int(Qt::NoModifier) << "1";
}

void TestControls::lotDigitFilters()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);

    EntryDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.number->setFocus();
    QTest::keyClicks(dialog.number, "12");
    TypeChar(dialog.number, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(dialog.number->text(), expected);
    // None of these keys may be taken as a star request.
    QVERIFY(dialog.starsSeen.isEmpty());
}

void TestControls::lotDigitKeepsEditingKeys()
{
    EntryDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    CLotDigit* edit = dialog.number;
    edit->setFocus();
    QTest::keyClicks(edit, "1234");
    // Home then Right leaves the cursor after "1", so Delete drops "2" and gives "134".
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("134"));
    // End then Left puts the cursor before "4", so Backspace drops "3" and gives "14".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("14"));

    // The paste keys take only what typing would: "abc" is refused whole,
    // with a note, by Ctrl+V and by Shift+Insert alike.
    MessageScript messages;
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    // With the whole text selected, an accepted paste replaces it entirely.
    edit->selectAll();
    // "\x16" is the ASCII control character that Ctrl+V types.
    TypeChar(edit, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(edit->text(), QStringLiteral("14"));
    // One note for each refused paste, whether it came from Ctrl+V or from Shift+Insert.
    QCOMPARE(messages.Count(), 2);
    QVERIFY2(messages.Saw(QStringLiteral("ช่องนี้รับเฉพาะตัวเลข")), qPrintable(messages.Texts()));
    // Digits are pasted in place of the selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("56"));
    TypeChar(edit, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    // The refused pastes left the selection in place, so "56" replaces all of "14".
    QCOMPARE(edit->text(), QStringLiteral("56"));
    // An accepted paste adds no note.
    QCOMPARE(messages.Count(), 2);

    // Tab still moves on to the next edit.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.amount);
}

void TestControls::lotDigitLetsEnterThrough()
{
    EntryDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.number->setFocus();
    QSignalSpy returns(dialog.number, &QLineEdit::returnPressed);
    QTest::keyClicks(dialog.number, "45");
    QTest::keyClick(dialog.number, Qt::Key_Return);
    // The keypad Enter is sent with KeypadModifier, as a real keypad sends it.
    QTest::keyClick(dialog.number, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(dialog.number->text(), QStringLiteral("45"));
    // Each Enter both emits returnPressed and reaches the dialog, and neither one changes the
    // text.
    QCOMPARE(dialog.enters, 2);
    QCOMPARE(returns.count(), 2);
}

void TestControls::lotDigitBackground()
{
    CLotDigit edit;
    edit.resize(80, 24);
    QCOMPARE(edit.palette().color(QPalette::Base), QColor(255, 227, 255));
    // grab() renders the widget without showing it, and more than half the pixels must carry the
    // Base colour.
    const QImage image = edit.grab().toImage();
    QVERIFY(CountPixels(image, QColor(255, 227, 255)) > image.width() * image.height() / 2);
}

void TestControls::colorStaticDefaultColours()
{
    CColorStatic label;
    label.setText(QStringLiteral("8888"));
    label.resize(120, 25);
    label.PreSubclassWindow();
    QCOMPARE(label.BackColor(), QColor(Qt::white));
    QCOMPARE(label.TextColor(), QColor(Qt::black));
    const QImage image = label.grab().toImage();
    // Pixel (0,0) is a corner away from the text, so it shows the background.
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QVERIFY(CountPixels(image, QColor(Qt::black)) > 0);
}

void TestControls::colorStaticSetColors()
{
    CColorStatic label;
    label.setText(QStringLiteral("8888"));
    label.resize(120, 25);
    label.SetColors(QColor(0, 0, 128), QColor(255, 255, 0));
    QCOMPARE(label.BackColor(), QColor(0, 0, 128));
    QCOMPARE(label.TextColor(), QColor(255, 255, 0));
    const QImage image = label.grab().toImage();
    QCOMPARE(image.pixelColor(0, 0), QColor(0, 0, 128));
    QVERIFY(CountPixels(image, QColor(255, 255, 0)) > 0);
    // No white anywhere shows that the new background fully replaced the default.
    QCOMPARE(CountPixels(image, QColor(Qt::white)), 0);
}

void TestControls::colorStaticFontFollowsHeight()
{
    // A control 25 pixels high on a 96-dpi screen gets a 32-pixel font.
    QCOMPARE(CColorStatic::FontPixelSize(25, 96), 32);
    // The expected values follow (height - 1) * dpi / 72: for height 25 at 96 dpi, 24*96/72 = 32.
    QCOMPARE(CColorStatic::FontPixelSize(20, 120), 31);  // 19*120/72 = 31.67, truncated

    QWidget window;
    auto* label = new CColorStatic(&window);
    label->setGeometry(0, 0, 100, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Once the label is shown, its font size must equal the formula applied to its own height and
    // the screen's logical dpi.
    QCOMPARE(label->font().pixelSize(), CColorStatic::FontPixelSize(25, label->logicalDpiY()));
    // Setting the font must not change the control's height.
    QCOMPARE(label->height(), 25);
}

void TestControls::setDlgItemMoney()
{
    QDialog dialog;
    auto* total = new CColorStatic(&dialog);
    // SetDlgItemMoney finds a control by an object name that spells its numeric id.
    total->setObjectName(QStringLiteral("1050"));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("1051"));
    auto* label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("1052"));
    auto* button = new QPushButton(&dialog);
    button->setObjectName(QStringLiteral("1053"));

    // Each case names the control that should receive the text, which is read through the "text"
    // property that all four widget types have.
    const struct {
        int id;
        double amount;
        QWidget* control;
        const char* text;
    } cases[] = {
        {1050, 1234567.5, total, "1,234,567.50"},
        {1051, 0.29, edit, "0.28"},
        {1052, -1000, label, "-1,000"},
        {1053, 0, button, "0"},
    };
    for (const auto& c : cases) {
        SetDlgItemMoney(&dialog, c.id, c.amount);
        QCOMPARE(c.control->property("text").toString(), QString::fromLatin1(c.text));
    }
    // No control of that id: nothing changes, nothing fails.
    SetDlgItemMoney(&dialog, 9999, 5);
    // A null dialog is ignored as well, and the total keeps the text from the first case.
    SetDlgItemMoney(nullptr, 1050, 5);
    QCOMPARE(total->text(), QStringLiteral("1,234,567.50"));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
