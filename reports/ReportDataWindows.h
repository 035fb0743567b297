#pragma once
// The data windows of the reports that one statement cannot fill: each
// computes its rows from its own queries on the connection it is given and
// hands them to the report engine one at a time. Amounts and rates are read in
// single precision, as the old figures were.
#include "core/DataAccess.h"
#include "reports/ReportEngine.h"

#include <memory>

// What a data window reads: the open connection, the draw date as an SQL
// literal of its engine, and the rate set (column suffix of the rates).
struct ReportDraw {
    Connection& connection;
    QString trandt;
    int rateSet = 1;
};

// Label of a number length ("เลขวิ่ง", "สองตัว", ... "ห้าตัว").
QString NumberLengthLabel(int length);

// Rows of one statement, a row at a time; the subclasses fill the buffer.
// A failing query throws DbError to the engine, which ends the data pass.
class StatementRowSource : public ReportRowSource {
public:
    explicit StatementRowSource(const ReportDraw& draw) : m_draw(draw) {}
    bool Open() override;
    bool First(ReportRowBuffer& row) override;
    bool Next(ReportRowBuffer& row) override;
    void Close() override;

protected:
    virtual QString OpeningStatement() const = 0;
    // Fills the row from the current record; throws DbError.
    virtual void Fill(ReportRowBuffer& row) = 0;
    // The row cleared, then filled.
    bool FillRow(ReportRowBuffer& row);
    ReportDraw m_draw;
    Recordset m_rs;
};

// Commission paid to customers: name, length label, u, l, t and the three
// commissions.
class CRep5 : public StatementRowSource {
public:
    using StatementRowSource::StatementRowSource;

protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    float m_pct[10] = {};
    double m_amnt[3] = {};
};

// Commission earned on lay-offs, per supplier and length.
class CRep6 : public StatementRowSource {
public:
    using StatementRowSource::StatementRowSource;

protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    float m_pct[8] = {};
    double m_amnt[3] = {};
};

// Profit or loss per customer: name, amount, commission, winnings, net.
class CRep9 : public StatementRowSource {
public:
    using StatementRowSource::StatementRowSource;

protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    QString m_strSql;  // the per-customer statement last built
};

// The draw's profit and loss summary: one row of nine values.
class CRep10 : public ReportRowSource {
public:
    explicit CRep10(const ReportDraw& draw) : m_draw(draw) {}
    bool Open() override { return true; }
    bool First(ReportRowBuffer& row) override;
    bool Next(ReportRowBuffer&) override { return false; }
    void Close() override {}

private:
    ReportDraw m_draw;
};

// Purchases of each customer by number length.
class CRep11 : public StatementRowSource {
public:
    using StatementRowSource::StatementRowSource;

protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    double m_amnt[3] = {};
};
