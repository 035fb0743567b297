/*
 * Keeps each line's trans row back in the BetBook and sums its stored amounts per number; Finish
 * writes the held rows, then books each sum once, and Begin forgets a failed try's rows and sums.
 */
#include "betting/BetLineBooker.h"

#include "core/DataAccess.h"

SqlBetLineBooker::SqlBetLineBooker(Connection& connection, const QString& trandt, const QString& oprno)
    : m_book(connection, trandt, oprno), m_oprno(oprno)
{
}

void SqlBetLineBooker::Book(int cusno, int poyno, int sqorder, const QString& digit, double upper, double lower,
                            double tod)
{
    const BetAmounts stored = m_book.HoldRow({{m_oprno, cusno, poyno, sqorder}, digit, {upper, lower, tod}, 0});
    // The sums use the amounts as HoldRow will store them, not as given.
    BetAmounts& sum = m_pending[digit];
    sum.upper += stored.upper;
    sum.lower += stored.lower;
    sum.tod += stored.tod;
}

void SqlBetLineBooker::Finish()
{
    m_book.WriteHeldRows();
    m_book.BookTotals(m_pending);
    m_pending.clear();
}

void SqlBetLineBooker::Begin()
{
    m_book.DropHeldRows();
    m_pending.clear();
}
