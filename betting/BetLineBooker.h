#pragma once
// Books one new bet line the way bet entry books it: the trans row and its
// number totals. The import and other writers of whole lines go through
// this interface, so they book exactly as the entry does.
#include "betting/BetBook.h"

#include <QMap>
#include <QString>

class BetLineBooker {
public:
    virtual ~BetLineBooker() = default;
    // One line of this computer on the draw date, flag 0. Throws DbError;
    // the caller holds the transaction.
    virtual void Book(int cusno, int poyno, int sqorder, const QString& digit, double upper, double lower,
                      double tod) = 0;
    // After the last line, before the caller commits: whatever a booker
    // kept back is written now.
    virtual void Finish() {}
    // Before the first line of each try of the caller's transaction: what
    // a try that failed kept back is forgotten.
    virtual void Begin() {}
};

// Over an open connection, through the bet entry's BetBook: the
// lines' trans rows many to a statement, and the totals of the whole batch (an
// import) summed per number and booked once each at Finish.
class SqlBetLineBooker : public BetLineBooker {
public:
    // The lines of the computer oprno on the draw trandt (an SQL date literal).
    SqlBetLineBooker(Connection& connection, const QString& trandt, const QString& oprno);
    void Book(int cusno, int poyno, int sqorder, const QString& digit, double upper, double lower, double tod) override;
    void Finish() override;
    void Begin() override;

private:
    BetBook m_book;
    QString m_oprno;
    QMap<QString, BetAmounts> m_pending;
};
