#pragma once
// The sales-by-slip spreadsheet of a draw date: per customer and
// slip what was sold per number length, the discount, the winnings and the
// net, with the arithmetic left as formulas and a subtotal per customer.
#include <QString>

class Connection;

enum class SalesBySlipResult { Written, NoData, NotWritten };

// Reads the draw (trandt, an SQL date literal) on the connection; throws
// DbError when the query fails.
SalesBySlipResult ExportSalesBySlip(Connection& connection, const QString& trandt, const QString& path);

// The query: sales and winnings each summed per customer, slip and number
// length before they are joined, so neither is counted twice.
QString SalesBySlipQuery(const QString& trandt);
