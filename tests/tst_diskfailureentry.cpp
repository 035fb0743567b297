// The bet entry after a save the disk never confirmed: the operator is
// told it is not known whether the line was stored, and the list is read
// again from the database as soon as it answers, so that what is stored is
// on the screen before the line is typed again.
#include "betting/BetBook.h"
#include "betting/ui/Trans.h"
#include "core/App.h"
#include "core/MessageBox.h"

#include "support/FailingDisk.h"
#include "support/Fixture.h"
#include "support/TestDb.h"
#include "support/TransDialog.h"

#include <QTableWidget>
#include <QTest>

namespace {

QStringList Listed(const CTrans& dialog)
{
    QStringList out;
    for (int r = 0; r < dialog.m_list->rowCount(); ++r)
        out << dialog.m_list->item(r, 1)->text();
    out.sort();
    return out;
}

QStringList Stored(Fixture& f)
{
    QStringList out;
    for (const QVariantList& r : f.TransRows())
        out << r[0].toString().trimmed();
    out.sort();
    return out;
}

}  // namespace

class TestDiskFailureEntry : public QObject {
    Q_OBJECT
private slots:
    void saveNotKnownToBeStoredReloadsTheList_data();
    void saveNotKnownToBeStoredReloadsTheList();
};

void TestDiskFailureEntry::saveNotKnownToBeStoredReloadsTheList_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("storedAfterAll");
    for (const char* answers : {"at once", "by the refresh tick", "by the next Enter"})
        for (bool stored : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("the database answers %1, %2")
                                         .arg(QLatin1String(answers), stored ? QStringLiteral("the line stored after all")
                                                                            : QStringLiteral("the line not stored"))))
                << QString::fromLatin1(answers) << stored;
}

void TestDiskFailureEntry::saveNotKnownToBeStoredReloadsTheList()
{
    QFETCH(QString, answers);
    QFETCH(bool, storedAfterAll);
    const bool answersLater = answers != QLatin1String("at once");
    FailingDisk failing;
    auto db = EntryDatabase(TestDb::Sqlite);
    QVERIFY(db);
    Fixture f(*db);
    f.Customer(1, QStringLiteral("สมชาย"));
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("F1"), 2);
    std::unique_ptr<CTrans> dlg;
    OpenTransDialog(dlg);
    PressKey(dlg.get(), Qt::Key_F1);
    TypeLine(dlg.get(), QStringLiteral("21"), {QStringLiteral("100"), QStringLiteral("50")});
    QCOMPARE(Listed(*dlg), QStringList({QStringLiteral("21")}));
    // Another computer's line on the same slip meanwhile: the list shows it
    // once it is read again.
    f.Bet(1, 1, QStringLiteral("555"), 7, 0, 0, 0, QStringLiteral("PC2"));

    QList<MessageRequest> shown;
    const MessageHandler previous = SetMessageHandler([&](const MessageRequest& r) {
        shown << r;
        failing.Set(FailingDisk::Fault::None);
        // The engine took in the log that held the line, as a start after
        // the program stopped does.
        if (storedAfterAll) {
            Connection c;
            c.Open(db->ConnectionString());
            BetBook(c, f.Date(), QStringLiteral("PC1"))
                .Add({{QStringLiteral("PC1"), 1, 1, dlg->m_nNextSqorder}, QStringLiteral("123"), {30, 0, 0}, 0});
        }
        // The disk goes on failing while the operator reads the box.
        if (answersLater)
            failing.Set(FailingDisk::Fault::Reads);
        return r.DefaultButton();
    });
    failing.Set(FailingDisk::Fault::LogSync);
    TypeLine(dlg.get(), QStringLiteral("123"), {QStringLiteral("30"), QStringLiteral("0")});
    if (answersLater) {
        // Nothing to read yet: the list waits, and no box is added.
        QTest::qWait(200);
        QCOMPARE(shown.size(), 1);
    }
    failing.Set(FailingDisk::Fault::None);
    SetMessageHandler(previous);
    if (answersLater)
        QCOMPARE(dlg->m_editDigit->text(), QStringLiteral("123"));
    if (answers == QLatin1String("by the next Enter")) {
        // Typed again at once: what is stored is read first, and a line
        // found stored is not stored twice.
        PressKey(dlg.get(), Qt::Key_Return);
        QCOMPARE(Listed(*dlg), Stored(f));
        QCOMPARE(Stored(f).count(QStringLiteral("123")), 1);
        QCOMPARE(dlg->m_editDigit->text(), QString());
    }

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().caption, QStringLiteral("ดิสก์ขัดข้อง ไม่ทราบว่าบันทึกแล้วหรือไม่"));
    QVERIFY2(shown.first().text.contains(QStringLiteral("ไม่ทราบว่า")), qPrintable(shown.first().text));
    // The refresh of the window reads the list once the database answers.
    QTRY_COMPARE_WITH_TIMEOUT(Listed(*dlg), Stored(f), 12000);
    QVERIFY(Listed(*dlg).contains(QStringLiteral("555")));
    if (storedAfterAll || answers == QLatin1String("by the next Enter")) {
        // Stored: the entry is done, nothing is left to store again.
        QVERIFY(Listed(*dlg).contains(QStringLiteral("123")));
        QCOMPARE(dlg->m_editDigit->text(), QString());
    } else {
        // Not stored: the line stays typed, Enter stores it.
        QCOMPARE(dlg->m_editDigit->text(), QStringLiteral("123"));
        PressKey(dlg.get(), Qt::Key_Return);
    }
    TypeLine(dlg.get(), QStringLiteral("789"), {QStringLiteral("10"), QStringLiteral("0")});
    QCOMPARE(Listed(*dlg), Stored(f));
    QCOMPARE(Stored(f).count(QStringLiteral("123")), 1);
    QCOMPARE(Stored(f).count(QStringLiteral("789")), 1);
    QCOMPARE(f.TotalsMismatch(), QString());
}

QTEST_MAIN(TestDiskFailureEntry)
#include "tst_diskfailureentry.moc"
