#pragma once
// The sales-by-slip spreadsheet of a draw date: per customer and
// slip what was sold per number length, the discount, the winnings and the
// net, with the arithmetic left as formulas and a subtotal per customer.
#include <QString>

class Connection;

enum class SalesBySlipResult { Written, NoData, NotWritten };

// Reads the draw (trandt, an SQL date literal) on the connection; the
// discounts are the customers' commissions at their rates of the rate set
// (1 to 3), as the winnings run gives them. Throws DbError when the query
// fails.
SalesBySlipResult ExportSalesBySlip(Connection& connection, const QString& trandt, int rateSet, const QString& path);

// The query: sales per kind and winnings each summed per customer, slip and
// number length before they are joined, so neither is counted twice; with
// the customer's ten commission fractions of the rate set.
QString SalesBySlipQuery(const QString& trandt, int rateSet);
