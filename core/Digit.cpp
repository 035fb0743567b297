/*
 * Rewrites a bet number held as text, in place: it sorts the digits, collapses the number to its
 * repeated and single digit, or removes one character.
 */
#include "core/Digit.h"

void CDigit::SortDigits(QString& number)
{
    // An exchange sort on characters; for digits the character order is the numeric order. "907"
    // becomes "097" after the first pass and "079" after the second.
    const int length = number.size();
    for (int i = 0; i < length - 1; ++i) {
        for (int j = i + 1; j < length; ++j) {
            if (number[j] < number[i]) {
                const QChar c = number[i];
                number[i] = number[j];
                number[j] = c;
            }
        }
    }
}

int CDigit::AnalyseDoubles(QString& number)
{
    // Callers pass numbers of two to four digits; an empty text has nothing
    // to pair and is left as it is.
    if (number.isEmpty())
        return 0;

    const QChar none(u'\0');
    int count = 0;
    QChar doubled = none;
    QChar pair[2] = {none, none};
    const int length = number.size();
    // A position counts once when any later position holds the same digit. For "112", position 0
    // counts and the result is "12" with count 1. "1111" counts 3. With no repeated digit, the
    // first character stays the null character.
    for (int i = 0; i < length - 1; ++i) {
        for (int j = i + 1; j < length; ++j) {
            if (number[j] == number[i]) {
                ++count;
                doubled = pair[0] = number[i];
                break;
            }
        }
        if (number[i] != doubled)
            pair[1] = number[i];
    }
    if (number[length - 1] != doubled)
        pair[1] = number[length - 1];

    // The text is rebuilt as exactly two characters: the repeated digit, then the last
    // non-repeated one.
    number = QStringLiteral("99");
    number[0] = pair[0];
    number[1] = pair[1];
    return count;
}

void CDigit::RemoveAt(QString& text, int position)
{
    // An empty text or a position outside it leaves the text as it was.
    if (text.isEmpty() || position < 0 || position >= text.size())
        return;
    text.remove(position, 1);
}
