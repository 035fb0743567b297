/*
 * Checks three CDigit operations that rewrite a QString in place, each through its own table of
 * rows. SortDigits puts the characters in ascending order. AnalyseDoubles returns how many repeats
 * it finds and leaves a non-empty number two characters long. RemoveAt deletes the character at a
 * position, and leaves the text as it was when the position is at or past its end.
 */
#include "core/Digit.h"

#include <QTest>

class TestDigit : public QObject {
    Q_OBJECT
private slots:
    void sortDigits_data();
    void sortDigits();
    void analyseDoubles_data();
    void analyseDoubles();
    void removeAt_data();
    void removeAt();
};

void TestDigit::sortDigits_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one digit") << "5"
                               << "5";
    // The rows compare strings, so a zero stays as a character and leads the result: "907" becomes
    // "079".
    QTest::newRow("three digits") << "907"
                                  << "079";
    QTest::newRow("four digits") << "5310"
                                 << "0135";
    QTest::newRow("doubled") << "212"
                             << "122";
    QTest::newRow("already sorted") << "00129"
                                    << "00129";
}

void TestDigit::sortDigits()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    CDigit().SortDigits(number);
    QCOMPARE(number, expected);
}

void TestDigit::analyseDoubles_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("count");
    // Empty when the rewritten pair carries no meaning for the callers.
    QTest::addColumn<QString>("pair");
    QTest::newRow("123") << "123" << 0 << "";
    QTest::newRow("112") << "112" << 1 << "12";
    QTest::newRow("121") << "121" << 1 << "12";
    QTest::newRow("211") << "211" << 1 << "12";
    QTest::newRow("900") << "900" << 1 << "09";
    // With two repeats the rewritten number is checked only for its length of two, not for its
    // content.
    QTest::newRow("111") << "111" << 2 << "";
    QTest::newRow("1122") << "1122" << 2 << "";
    // Two equal digits count as one repeat, and only the length of two is checked.
    QTest::newRow("55") << "55" << 1 << "";
    QTest::newRow("empty") << "" << 0 << "";
}

void TestDigit::analyseDoubles()
{
    QFETCH(QString, number);
    QFETCH(int, count);
    QFETCH(QString, pair);
    // Taken before the call because AnalyseDoubles rewrites number. An empty input must come back
    // as a null QString; any other must come back two characters long.
    const bool wasEmpty = number.isEmpty();
    QCOMPARE(CDigit().AnalyseDoubles(number), count);
    if (wasEmpty)
        QCOMPARE(number, QString());
    else
        QCOMPARE(number.size(), 2);
    if (!pair.isEmpty())
        QCOMPARE(number, pair);
}

void TestDigit::removeAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::newRow("middle") << "123" << 1 << "13";
    QTest::newRow("first") << "123" << 0 << "23";
    QTest::newRow("last") << "123" << 2 << "12";
    QTest::newRow("only character") << "7" << 0 << "";
    // A position equal to the size removes nothing, just as one past the end does.
    QTest::newRow("at the end") << "123" << 3 << "123";
    QTest::newRow("past the end") << "123" << 9 << "123";
    QTest::newRow("empty") << "" << 0 << "";
}

void TestDigit::removeAt()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, expected);
    CDigit().RemoveAt(text, position);
    QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(TestDigit)
#include "tst_digit.moc"
