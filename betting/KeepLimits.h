#pragma once
// Keep limits of a draw and the forecast of what they send to a supplier,
// without windows.
#include "betting/LayOff.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class Connection;

// One number of the draw as v_nettrans gives it.
struct NetTransRow {
    int dglen = 0;
    int u = 0, l = 0, t = 0;     // totals
    int nu = 0, nl = 0, nt = 0;  // net of the customers' commission
    int wu = 0, wl = 0, wt = 0;  // paid to the customers when the number wins
};

// A supplier's rate set 1, by KeepKind.
struct SupplierRates {
    double pct[KeepKindCount] = {};  // commission fractions
    int pay[KeepKindCount] = {};     // payout per baht
};

struct ForecastLine {
    qint64 total = 0, sent = 0, profit = 0, loss = 0;
};

struct Forecast {
    ForecastLine kind[KeepKindCount];  // by KeepKind
    ForecastLine all;
};

// The numbers of one to three digits of the draw. Throws DbError.
std::vector<NetTransRow> LoadNetTrans(Connection& connection, const QString& trandt);
// False (all rates 0) when there is no such supplier. Throws DbError.
bool ReadSupplierRates(Connection& connection, int supno, SupplierRates& rates);
// Net sales, what the limits send to the supplier, and the best and worst
// result of the draw per bet kind; 64-bit so large draws do not wrap.
Forecast ComputeForecast(const std::vector<NetTransRow>& rows, const int limits[KeepKindCount],
                         const SupplierRates& rates);
// Stores the limits of the draw (the row is made when missing). Throws DbError.
void SaveKeepLimits(Connection& connection, const QString& trandt, const int limits[KeepKindCount]);

// Why the restricted digits typed cannot be taken (empty when they can):
// the text holds digit characters only, each restricted on its own.
QString RestrictedDigitsRefusal(const QString& digits);

// Settings keys of the limits, by KeepKind ("thu" .. "rnl").
const char* KeepKindKey(int kind);
