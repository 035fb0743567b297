#pragma once
// Customers and suppliers as the master-data dialogs show and store them:
// the texts of one record (percents rather than fractions), the checks
// before a save, and the statements that read, write and delete a record.
// Typed names are bound as parameters; numbers are formatted here.
#include <QString>
#include <QVector>
#include <QVariantList>
#include <array>

class Connection;
class Recordset;

enum class PartyKind { Customer, Supplier };

// The texts of one record, indexed by PartyField. Suppliers use the name,
// the first eight percents and the eight payouts only.
enum PartyField : int {
    PfName = 0,
    PfPct = 1,    // PfPct + k: commission percent of kind k (thu..rnl, then four, five)
    PfPay = 11,   // PfPay + k: payout rate of kind k (thu, thl, tht, twu, twl, twt, rnu, rnl)
    PfFour = 19,  // four-digit payout
    PfFive = 20,  // five-digit payout
    PfGtwu = 21,  // two-digit set price, upper
    PfGtwl = 22,  // two-digit set price, lower
    PfCount = 23
};
using PartyTexts = std::array<QString, PfCount>;

bool PartyHasField(PartyKind kind, int field);

// The texts of a new record before anything is loaded: empty name, the
// default percents and payouts, empty optional fields.
PartyTexts DefaultPartyTexts(PartyKind kind);
// The commission percents a new supplier starts with.
QString DefaultPercentText(int kind);

// A stored fraction shown as a percent: 0.3 gives "30.00".
QString PercentText(float fraction);
// A typed percent stored as a fraction to the precision the dialog shows:
// "12" gives "0.1200", "12.5" gives "0.1250".
QString FractionText(const QString& percent);
// A stored or typed number with two decimals: 1.5 gives "1.50".
QString TwoDecimalsText(double value);

// "select cusno,cusname,..." / "select supno,supname,..." of the rate set,
// in number order.
QString PartySelect(PartyKind kind, int rateSet);
// The number of the current row, and its texts.
void LoadPartyRow(PartyKind kind, Recordset& rs, int* number, PartyTexts* texts);

// Checks the texts before a save: a name that is not blank, numbers that
// are well formed and not negative. False with the offending field and a
// message naming it when the record must not be stored.
bool CheckPartyTexts(PartyKind kind, const PartyTexts& texts, int* badField, QString* message);
// The label that names a field in messages.
QString PartyFieldLabel(int field);

struct PartyStatement {
    QString sql;
    QVariantList params;
};
// Insert of a new record: the values in all three rate sets.
PartyStatement PartyInsert(PartyKind kind, int number, const PartyTexts& texts);
// Update of one record: name and the values of the given rate set only.
PartyStatement PartyUpdate(PartyKind kind, int rateSet, int number, const PartyTexts& texts);
// The statement as text with each bound value written in its place,
// quoted and with its quotes doubled.
QString StatementWithValues(const QString& sql, const QVariantList& params);

// The highest number in the table, 0 when there is none. Throws DbError.
int ReadMaxPartyNumber(PartyKind kind, Connection& connection);
// The number a party's payments are kept under in custpay: a customer's
// receipts under its number, payments to a supplier under the negative
// supplier number, so supplier 3 and customer 3 stay apart.
int PartyPaymentNumber(PartyKind kind, int number);
// Why the party may not be deleted (bets, lay-offs, winnings or payments
// still name the number), or empty when it may. Throws DbError.
QString PartyDeleteRefusal(PartyKind kind, int number, Connection& connection);
QString PartyDeleteStatement(PartyKind kind, int number);

struct PartyLine {
    int number = 0;
    QString name;
    QString Text() const;  // "%d => %s"
};
// Every customer or supplier in number order. Throws DbError.
QVector<PartyLine> LoadPartyLines(Connection& connection, PartyKind kind);
