#include "betting/BetLineBooker.h"

#include "core/App.h"
#include "core/DataAccess.h"

SqlBetLineBooker::SqlBetLineBooker() : m_book(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno) {}

void SqlBetLineBooker::Book(int cusno, int poyno, int sqorder, const QString& digit, double upper, double lower,
                            double tod)
{
    const BetAmounts stored =
        m_book.HoldRow({{theApp.m_strOprno, cusno, poyno, sqorder}, digit, {upper, lower, tod}, 0});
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
