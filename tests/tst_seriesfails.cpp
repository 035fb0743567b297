// An entry of several numbers in the bet-entry dialog (a reversal, the
// permutations of "*", a format of several rows) that fails part-way, on
// both engines: the numbers before the failure stay stored and listed once,
// the rest are not tried, and one box names in Thai the numbers not stored.
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/LotDigit.h"

#include "support/Fixture.h"
#include "support/MessageScript.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

class TestSeriesFails : public QObject {
    Q_OBJECT
private slots:
    void failedNumberStopsTheEntry_data();
    void failedNumberStopsTheEntry();
};

void TestSeriesFails::failedNumberStopsTheEntry_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("format");     // under F1
    QTest::addColumn<QString>("digit");  // typed, then the amount 100
    QTest::addColumn<int>("key");        // that makes the series
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("notStored");
    const struct {
        const char* name;
        int format;
        const char* digit;
        int key;
        const char* refused;  // the trans rows a trigger refuses
        const char* stored;
        const char* notStored;
    } cases[] = {
        {"nineteen of 5, fourth refused", 4, "5", Qt::Key_F9, "new.digit = '15'",
         "50:100/0/0@0;05:100/0/0@0;51:100/0/0@0", "15, 52, 25, 53, 35, 54, 45, 55, 56, 65, 57, 75, 58, 85, 59, 95"},
        {"ten tod of 7, fourth refused", 4, "7", Qt::Key_F10, "new.digit = '37'",
         "07:100/0/0@0;17:100/0/0@0;27:100/0/0@0", "37, 47, 57, 67, 77, 87, 97"},
        {"24 of 1234, fourth refused", 4, "1234", Qt::Key_Asterisk, "new.digit = '231'",
         "123:100/0/0@0;132:100/0/0@0;213:100/0/0@0",
         "231, 312, 321, 124, 142, 214, 241, 412, 421, 134, 143, 314, 341, 413, 431, 234, 243, 324, 342, 423, 432"},
        {"permutations of 123, fourth refused", 4, "123", Qt::Key_Asterisk, "new.digit = '231'",
         "123:100/0/0@0;132:100/0/0@0;213:100/0/0@0", "231, 312, 321"},
        {"wire of 123, second row refused", 11, "123", Qt::Key_Return, "new.flag = 1", "123:20/20/0@0",
         "123 (ตำแหน่ง 1), 23"},
        {"wire of 123, first row refused", 11, "123", Qt::Key_Return, "new.flag = 0 and new.digit = '123'", "",
         "123, 123 (ตำแหน่ง 1), 23"},
    };
    for (int engine : {int(TestDb::Sqlite), int(TestDb::Firebird)})
        for (const auto& c : cases)
            QTest::addRow("%s, %s", engine == TestDb::Sqlite ? "sqlite" : "firebird", c.name)
                << engine << c.format << QString::fromLatin1(c.digit) << c.key << QString::fromLatin1(c.refused)
                << QString::fromLatin1(c.stored) << QString::fromUtf8(c.notStored);
}

void TestSeriesFails::failedNumberStopsTheEntry()
{
    QFETCH(int, engine);
    QFETCH(int, format);
    QFETCH(QString, digit);
    QFETCH(int, key);
    QFETCH(QString, refused);
    QFETCH(QString, stored);
    QFETCH(QString, notStored);
    auto db = TestDb::CreateForApp(engine);
    QVERIFY(db);
    theApp.m_strOprno = QStringLiteral("PC1");
    theApp.m_nRateSet = 1;
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย")).ZeroTotals().RefuseInserts(QStringLiteral("trans"), refused);
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("ooo"), 1);
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("F1"), format);
    std::unique_ptr<CTrans> dlg;
    OpenTransDialog(dlg);
    MessageScript messages;
    const auto press = [](int k) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key(k), Qt::NoModifier);
    };
    const auto type = [](const QString& text) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(Qt::Key_0 + c.digitValue()),
                                QString(c), Qt::NoModifier);
    };
    type(digit);
    press(Qt::Key_F1);
    press(Qt::Key_Return);
    type(QStringLiteral("100"));
    if (key == Qt::Key_Asterisk)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Asterisk, QStringLiteral("*"),
                            Qt::NoModifier);
    else
        press(key);

    // One box: the numbers not stored, in Thai, and the engine's error.
    QVERIFY2(messages.Count() == 1, qPrintable(messages.Texts()));
    const QString told = messages.Shown().first().text;
    QVERIFY2(told.contains(QStringLiteral("ยังไม่ได้บันทึก:\n") + notStored + QStringLiteral("\nกรุณาป้อนตัวเลขเหล่านี้ใหม่")),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("refused")), qPrintable(told));
    // The engine's words stay below for what nobody foresaw; the caption is Thai.
    const QString caption = messages.Shown().first().caption;
    QVERIFY2(!caption.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(caption));
    // What was stored stays stored, once, and listed once; nothing after.
    QCOMPARE(f.TransRowsText(), stored);
    QStringList listed;
    for (int r = dlg->m_list->rowCount() - 1; r >= 0; --r)
        listed << dlg->m_list->item(r, 1)->text();
    QStringList storedNumbers;
    for (const QVariantList& row : f.TransRows())
        storedNumbers << row[0].toString().trimmed();
    QCOMPARE(listed, storedNumbers);
    QCOMPARE(f.TotalsMismatch(), QString());
}

QTEST_MAIN(TestSeriesFails)
#include "tst_seriesfails.moc"
