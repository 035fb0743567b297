#pragma once
// The commission rule: what the bookmaker pays a customer, or earns from a
// supplier, on the upper, lower and tod stakes of one line. The winnings
// run and the reports read it here, so both come to the same figure.

struct Commission {
    double upper = 0, lower = 0, tod = 0;
    double Total() const { return upper + lower + tod; }
};

// A customer's commission on a line of `length` digits at the customer's
// ten fractions in bet-kind order (pct[0] three-digit upper ... pct[8] four
// digits, pct[9] five digits). Four and five digits are bet upper only.
template <typename Fraction>
Commission CustomerCommission(int length, double upper, double lower, double tod, const Fraction* pct)
{
    switch (length) {
    case 1:
        return {upper * pct[6], lower * pct[7], 0};
    case 2:
        return {upper * pct[3], lower * pct[4], tod * pct[5]};
    case 3:
        return {upper * pct[0], lower * pct[1], tod * pct[2]};
    case 4:
        return {upper * pct[8], 0, 0};
    case 5:
        return {upper * pct[9], 0, 0};
    default:
        return {};
    }
}

// A supplier's commission on a laid-off line: suppliers keep fractions of
// the eight kinds only (pct[0] .. pct[7]); four and five digits go at the
// three-digit ones.
template <typename Fraction>
Commission SupplierCommission(int length, double upper, double lower, double tod, const Fraction* pct)
{
    switch (length) {
    case 1:
        return {upper * pct[6], lower * pct[7], 0};
    case 2:
        return {upper * pct[3], lower * pct[4], tod * pct[5]};
    case 3:
    case 4:
    case 5:
        return {upper * pct[0], lower * pct[1], tod * pct[2]};
    default:
        return {};
    }
}
