#pragma once
// Money received from customers for their bets of a draw and money paid to
// suppliers for what was laid off to them (table custpay). Window-free: the
// receipts dialog computes and records through here.
#include "betting/PartyRates.h"

#include <QDate>
#include <QString>
#include <QVector>

class Connection;

enum class PaymentSide { Receipts, Payments };

// A supplier's payments are kept under the negative supplier number, so
// supplier 3 and customer 3 paid on the same day stay two rows.
int PaymentKey(PaymentSide side, int party);

// Customers are paid in (receipts), suppliers paid out (payments).
PartyKind PartyKindOf(PaymentSide side);

// The latest draw date of the party: invalid when it has none.
QDate LatestDrawOf(Connection& connection, PaymentSide side, int party);

struct Outstanding {
    double due = 0;   // stakes (receipts) or laid-off amounts (payments) of the draw
    double paid = 0;  // recorded for the draw so far
    double Remaining() const { return due - paid; }
    // Nothing left to the cent.
    bool Settled() const;
};
Outstanding ComputeOutstanding(Connection& connection, PaymentSide side, int party, const QDate& draw, int rateSet);

enum class PaymentWrite { Inserted, Updated, Deleted };
// Records (or with amount 0 on an existing row removes) the payment of the
// party for the draw on the payment date. Throws DbError.
PaymentWrite RecordPayment(Connection& connection, PaymentSide side, int party, const QDate& draw, const QDate& paid,
                           double amount, double due, const QString& person);
