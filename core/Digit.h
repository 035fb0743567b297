#pragma once
// Operations on a bet number held as text.
#include <QString>

class CDigit {
public:
    virtual ~CDigit() = default;
    // Digits ascending: the tod key of the number (907 -> 079).
    void SortDigits(QString& number);
    // Count of doubled positions; the text becomes doubled digit + single digit.
    int AnalyseDoubles(QString& number);
    void RemoveAt(QString& text, int position);
};
