/*
 * Drives the CConfig dialog through Qt Test the way an operator would, with focus and key presses,
 * and checks what it shows and what it writes to the option section of the settings file. Before
 * each test, init points theApp at a fresh temporary folder, so the settings file starts absent
 * and the dialog opens on its defaults. Between steps, Store and Stored write and read single
 * integer keys. FileBytes compares the whole file to show that nothing was written. The last test
 * opens the same dialog through the main frame's command.
 */
#include "app/MainFrm.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/IniFile.h"
#include "core/ui/Config.h"
#include "support/MessageScript.h"
#include "support/WhenModal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The eleven choice lists, in the same order as kListKeys, so index i of both arrays names the
// same list. The eight F lists use consecutive ids starting at IDC_F1_LIST, matching keys F1 to
// F8.
const int kLists[11] = {CConfig::IDC_THREE_LIST,  CConfig::IDC_TWO_LIST,    CConfig::IDC_ONE_LIST,
                        CConfig::IDC_F1_LIST,     CConfig::IDC_F1_LIST + 1, CConfig::IDC_F1_LIST + 2,
                        CConfig::IDC_F1_LIST + 3, CConfig::IDC_F1_LIST + 4, CConfig::IDC_F1_LIST + 5,
                        CConfig::IDC_F1_LIST + 6, CConfig::IDC_F1_LIST + 7};
// Keys in the option section that each list is stored under. kLists[3] (IDC_F1_LIST) pairs with
// F1, and kLists[10] (IDC_F1_LIST + 7) pairs with F8.
const char* const kListKeys[11] = {"three", "two", "one", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"};

template <typename T>
T* Control(QWidget& dialog, int id)
{
    // A control's object name is its decimal dialog id. A missing control aborts the whole run
    // with qFatal instead of failing one check, because every later step would use the pointer.
    T* control = dialog.findChild<T*>(QString::number(id));
    if (!control)
        qFatal("control %d missing", id);
    return control;
}

// Ticks or clears a box the way the operator does: focus and space bar.
void Toggle(QCheckBox* box)
{
    // Key clicks go to the focused widget, so the box gets focus first and the dialog reacts as it
    // would to a real key.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

void Press(QPushButton* button)
{
    // Presses the button with the space bar once it has focus, so the dialog's own click handling
    // runs.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

// Collects every item text in list order, so a whole list can be compared with an expected
// QStringList.
QStringList ListTexts(QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}
}  // namespace

// Each test gets its own temporary folder. Replacing m_dir in init destroys the previous
// QTemporaryDir and removes its folder, so no test sees another test's stored choices.
class TestConfig : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    int Stored(const char* key) const
    {
        // Reads one integer from the option section of the file on disk through its own IniFile.
        // -999 differs from every value the dialog is expected to write (none below -1), so an
        // absent key fails any comparison.
        return IniFile(theApp.IniPath()).ReadInt(QStringLiteral("option"), QString::fromLatin1(key), -999);
    }
    void Store(const char* key, int value)
    {
        // Writes through theApp before a dialog is built, to set up the file the dialog will read.
        theApp.WriteIniInt(QStringLiteral("option"), QString::fromLatin1(key), value);
    }
    QByteArray FileBytes() const
    {
        QFile file(theApp.IniPath());
        // Returns an empty array when the file cannot be opened, for example before any write. It
        // is used to check that a file did not change.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // Runs before each test. m_strAppDir keeps the trailing slash, the form that
        // failedWriteKeepsTheDialogOpen extends with KORVAL.INI/ and later chops back.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        theApp.m_strAppDir = m_dir->path() + QLatin1Char('/');
    }

    // With no settings file, formats 0 to 8 start ticked and 9 to 14 clear. Every list offers
    // those nine formats, with item data equal to the format number, but nothing is selected.
    void emptySettingsFile()
    {
        CConfig dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("กำหนดรูปแบบการป้อนข้อมูล"));
        for (int i = 0; i < 15; ++i)
            QCOMPARE(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + i)->isChecked(), i < 9);
        for (int id : kLists) {
            QComboBox* list = Control<QComboBox>(dialog, id);
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(list->count(), 9);
            QCOMPARE(list->itemText(2), QStringLiteral("บน, โต๊ด"));
            QCOMPARE(list->itemData(8).toInt(), 8);
        }
        QVERIFY(Control<QCheckBox>(dialog, CConfig::IDC_AUTO)->isChecked());
        QVERIFY(Control<QCheckBox>(dialog, CConfig::IDC_WARN)->isChecked());
        QVERIFY(Control<QCheckBox>(dialog, CConfig::IDC_SOUND)->isChecked());
        QVERIFY(!Control<QCheckBox>(dialog, CConfig::IDC_GROUP_TWO)->isChecked());
        QVERIFY(!Control<QCheckBox>(dialog, CConfig::IDC_EXP_TOD)->isChecked());
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_MAX_DIGIT)->currentText(), QStringLiteral("5 หลัก"));
        QCOMPARE(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + 12)->text(), QStringLiteral("สี่คู่"));

        // Set accepts and hides the dialog and writes every key, defaults included, even though
        // nothing was changed.
        Press(Control<QPushButton>(dialog, CConfig::IDC_SET));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // A list with nothing selected is written as -1.
        for (const char* key : kListKeys)
            QCOMPARE(Stored(key), -1);
        for (int i = 0; i < 15; ++i)
            QCOMPARE(Stored(QStringLiteral("FMT%1").arg(i).toLatin1().constData()), i < 9 ? 1 : 0);
        QCOMPARE(Stored("hasauto"), 1);
        QCOMPARE(Stored("haswarn"), 1);
        QCOMPARE(Stored("playsound"), 1);
        QCOMPARE(Stored("grouptwo"), 0);
        QCOMPARE(Stored("exptod"), 0);
        // The entry whose text starts with 5 is stored as 4, and storedChoicesRoundTrip shows a
        // stored 2 coming back as the entry starting with 3. So the stored value is one less than
        // the number shown.
        QCOMPARE(Stored("maxdigit"), 4);
    }

    // Stored choices come back selected by format number; a choice of a
    // format that is not offered shows nothing and is written back as -1.
    void storedChoicesRoundTrip()
    {
        // With FMT5 at 0, format 5 is left out of every list. The list keys below hold format
        // numbers, not list indexes.
        Store("FMT5", 0);
        Store("three", 1);
        // Format 5 is not offered, so two shows no selection and is written back as -1.
        Store("two", 5);
        Store("one", 6);
        Store("F1", 0);
        Store("F8", 8);
        Store("hasauto", 0);
        Store("grouptwo", 1);
        Store("exptod", 1);
        Store("maxdigit", 2);

        CConfig dialog;
        dialog.show();
        // m_nThree and m_nOne hold list indexes. Formats below 5 keep their index, so format 1 is
        // index 1. Format 6 moves down to index 5 among the eight offered formats 0 to 4 and 6 to
        // 8.
        QCOMPARE(dialog.m_nThree, 1);
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_THREE_LIST)->currentText(), QStringLiteral("บน, ล่าง, โต๊ด"));
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_TWO_LIST)->currentIndex(), -1);
        QCOMPARE(dialog.m_nOne, 5);  // format 5 is missing from the list
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_ONE_LIST)->currentText(), QStringLiteral("โต๊ด"));
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_F1_LIST)->currentText(), QStringLiteral("บน, โต๊ด, ล่าง"));
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_F1_LIST + 7)->currentText(), QStringLiteral("บน+ล่าง"));
        QVERIFY(!Control<QCheckBox>(dialog, CConfig::IDC_AUTO)->isChecked());
        QVERIFY(Control<QCheckBox>(dialog, CConfig::IDC_GROUP_TWO)->isChecked());
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_MAX_DIGIT)->currentText(), QStringLiteral("3 หลัก"));

        // The operator picks F2 with the keyboard: the first offered format.
        QComboBox* f2 = Control<QComboBox>(dialog, CConfig::IDC_F1_LIST + 1);
        f2->setFocus();
        // F2 has no stored key, so it starts at -1. Down moves to index 0, which holds format 0,
        // so F2 is written as 0.
        QTest::keyClick(f2, Qt::Key_Down);
        QCOMPARE(f2->currentIndex(), 0);

        Press(Control<QPushButton>(dialog, CConfig::IDC_SET));
        QCOMPARE(Stored("three"), 1);
        QCOMPARE(Stored("two"), -1);
        QCOMPARE(Stored("one"), 6);
        QCOMPARE(Stored("F1"), 0);
        QCOMPARE(Stored("F2"), 0);
        // F3 was never stored or picked, so it is still written as -1.
        QCOMPARE(Stored("F3"), -1);
        QCOMPARE(Stored("F8"), 8);
        QCOMPARE(Stored("FMT5"), 0);
        QCOMPARE(Stored("hasauto"), 0);
        QCOMPARE(Stored("grouptwo"), 1);
        QCOMPARE(Stored("exptod"), 1);
        QCOMPARE(Stored("maxdigit"), 2);
    }

    // Set stays enabled only while at least one of formats 0 to 8 is ticked. Ticked formats 12, 13
    // and 14 do not count.
    void setButtonFollowsFormatsZeroToEight()
    {
        Store("FMT12", 1);
        Store("FMT13", 1);
        CConfig dialog;
        dialog.show();
        QPushButton* set = Control<QPushButton>(dialog, CConfig::IDC_SET);
        for (int i = 0; i < 9; ++i) {
            QVERIFY(set->isEnabled());
            Toggle(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + i));
        }
        QVERIFY(!set->isEnabled());
        // Formats 12 and 13 are still ticked, and still listed from the file.
        QVERIFY(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + 12)->isChecked());
        QCOMPARE(ListTexts(Control<QComboBox>(dialog, CConfig::IDC_THREE_LIST)),
                 (QStringList{QStringLiteral("สี่คู่"), QStringLiteral("โต๊ดหัวท้าย")}));
        Toggle(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + 14));
        QVERIFY(!set->isEnabled());

        Toggle(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + 4));
        QVERIFY(set->isEnabled());
        // Unlike format 12 in tickingFormatTwelveWhileOpen, re-ticking format 4 puts it back into
        // the lists at once, and ahead of the formats 12 and 13 read from the file.
        QCOMPARE(Control<QComboBox>(dialog, CConfig::IDC_THREE_LIST)->itemText(0), QStringLiteral("บน"));
    }

    void clearingTheFormatOfF3()
    {
        // F3 holds format 2, and F4 holds format 3, which sits one place after it in the list.
        Store("F3", 2);
        Store("F4", 3);
        CConfig dialog;
        dialog.show();
        QComboBox* f3 = Control<QComboBox>(dialog, CConfig::IDC_F1_LIST + 2);
        QCOMPARE(f3->currentData().toInt(), 2);

        // Clearing format 2 drops it from every list. F3, which held it, loses its selection, and
        // F4's format 3 moves from index 3 to index 2.
        Toggle(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + 2));
        QCOMPARE(f3->currentIndex(), -1);
        QVERIFY(f3->findData(2) < 0);
        QComboBox* f4 = Control<QComboBox>(dialog, CConfig::IDC_F1_LIST + 3);
        QCOMPARE(f4->currentData().toInt(), 3);  // kept, at its new index
        QCOMPARE(f4->currentIndex(), 2);

        Press(Control<QPushButton>(dialog, CConfig::IDC_SET));
        QCOMPARE(Stored("F3"), -1);
        QCOMPARE(Stored("F4"), 3);
        // The cleared box is stored as 0 along with the list choices.
        QCOMPARE(Stored("FMT2"), 0);
    }

    void tickingFormatTwelveWhileOpen()
    {
        {
            // The inner scope destroys the first dialog before the second is built, so the second
            // reads only what Set wrote.
            CConfig dialog;
            dialog.show();
            // Ticking format 12 while open stores it but does not add it to any list.
            Toggle(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT + 12));
            for (int id : kLists)
                QVERIFY(!ListTexts(Control<QComboBox>(dialog, id)).contains(QStringLiteral("สี่คู่")));
            Press(Control<QPushButton>(dialog, CConfig::IDC_SET));
            QCOMPARE(Stored("FMT12"), 1);
        }
        CConfig again;
        again.show();
        QComboBox* three = Control<QComboBox>(again, CConfig::IDC_THREE_LIST);
        // On reopening, format 12 is appended after the nine defaults, at index 9 with data 12.
        QCOMPARE(three->count(), 10);
        QCOMPARE(three->itemText(9), QStringLiteral("สี่คู่"));
        QCOMPARE(three->itemData(9).toInt(), 12);
    }

    void enterMovesOnEscapeWritesNothing()
    {
        Store("F1", 4);
        const QByteArray before = FileBytes();
        CConfig dialog;
        dialog.show();
        dialog.activateWindow();
        // Focus changes need an active window, so the test waits for activation before sending
        // keys.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCheckBox* first = Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT);
        first->setFocus();
        // Return on a check box moves focus on instead of accepting the dialog.
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.focusWidget() != first);

        Toggle(Control<QCheckBox>(dialog, CConfig::IDC_FIRST_FORMAT));
        // Escape goes to whichever widget has focus and rejects the dialog. The toggled box is
        // then not written.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(FileBytes(), before);
    }
    // A write that fails is told and keeps the dialog open with the
    // choices made; the file stays as it was. Both cases fail for root too:
    // a "folder" that is a regular file, and a file whose write bits are all
    // off (the program honours them itself).
    void failedWriteKeepsTheDialogOpen_data()
    {
        // Each row makes the settings path unwritable in one of the two ways the comment above
        // names.
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("read-only file") << true;
        QTest::newRow("file as folder") << false;
    }
    void failedWriteKeepsTheDialogOpen()
    {
        QFETCH(bool, readOnlyFile);
        Store("F1", 4);
        const QByteArray before = FileBytes();
        if (readOnlyFile) {
            // Only the owner read bit is left, so the existing file can still be read but not
            // written.
            QVERIFY(QFile::setPermissions(theApp.IniPath(), QFileDevice::ReadOwner));
        } else {
            // The program folder now sits inside the existing settings file, so the settings path
            // runs through a regular file.
            theApp.m_strAppDir += QStringLiteral("KORVAL.INI/");
        }
        MessageScript messages;
        CConfig dialog;
        dialog.show();
        QComboBox* f1 = Control<QComboBox>(dialog, CConfig::IDC_F1_LIST);
        // In the file-as-folder case the settings cannot be read either, so F1 shows no selection
        // (-1). With a read-only file, the stored format 4 is still selected.
        QCOMPARE(f1->currentIndex() < 0 ? -1 : f1->currentData().toInt(), readOnlyFile ? 4 : -1);
        Toggle(Control<QCheckBox>(dialog, CConfig::IDC_GROUP_TWO));
        Press(Control<QPushButton>(dialog, CConfig::IDC_SET));

        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Shown()[0].text, SettingsNotSavedText());
        // The message names the settings file by its native path.
        QVERIFY(messages.Shown()[0].text.contains(QDir::toNativeSeparators(theApp.IniPath())));
        QCOMPARE(messages.Shown()[0].caption, QStringLiteral("คำเตือน"));
        QVERIFY(dialog.isVisible());
        QVERIFY(Control<QCheckBox>(dialog, CConfig::IDC_GROUP_TWO)->isChecked());
        // The folder is restored before comparing, so FileBytes reads the real file again.
        if (!readOnlyFile)
            theApp.m_strAppDir.chop(QStringLiteral("KORVAL.INI/").size());
        QCOMPARE(FileBytes(), before);

        // Once the file can be written, the same press stores and closes.
        QVERIFY(QFile::setPermissions(theApp.IniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        Press(Control<QPushButton>(dialog, CConfig::IDC_SET));
        // Count stays 1, so the successful second press shows no further message.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Stored("grouptwo"), 1);
    }

    // The general menu's item runs the dialog without the database.
    void frameCommand()
    {
        CMainFrame frame;
        frame.show();
        QAction* action = frame.CommandAction(ID_CONFIG);
        QVERIFY(action->isEnabled());
        // Starts true, so the check below fails if the callback never runs.
        bool connectionOpen = true;
        // The callback runs once the dialog is modal inside trigger. It records whether the global
        // connection is open at that moment, then presses Set so the modal run ends.
        WhenModalOpens([&connectionOpen](QWidget* modal) {
            auto* dialog = qobject_cast<CConfig*>(modal);
            if (!dialog)
                qFatal("the entry-format dialog did not open");
            connectionOpen = g_pConnection->IsOpen();
            Press(Control<QPushButton>(*dialog, CConfig::IDC_SET));
        });
        action->trigger();
        QVERIFY(!connectionOpen);
        // 4 is the default digit index, so the dialog wrote its defaults to the empty file.
        QCOMPARE(Stored("maxdigit"), 4);
        QVERIFY(frame.isVisible());
    }
};

QTEST_MAIN(TestConfig)
#include "tst_config.moc"
