#pragma once
// The data windows of the reports that one statement cannot fill: each
// computes its rows from its own queries on the open connection and hands
// them to the report engine one at a time. Amounts and rates are read in
// single precision, as the old figures were.
#include "core/DataAccess.h"
#include "reports/ReportEngine.h"

#include <memory>

// Label of a number length ("เลขวิ่ง", "สองตัว", ... "ห้าตัว").
QString NumberLengthLabel(int length);

// Rows of one statement, a row at a time; the subclasses fill the buffer.
class StatementRowSource : public ReportRowSource {
public:
    bool Open() override;
    bool First(ReportRowBuffer& row) override;
    bool Next(ReportRowBuffer& row) override;
    void Close() override;

protected:
    virtual QString OpeningStatement() const = 0;
    virtual void Fill(ReportRowBuffer& row) = 0;
    // Fill, or false after showing the database error it threw.
    bool FillOrStop(ReportRowBuffer& row);
    Recordset m_rs;
};

// Commission paid to customers: name, length label, u, l, t and the three
// commissions.
class CRep5 : public StatementRowSource {
protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    float m_pct[10] = {};
    double m_amnt[3] = {};
};

// Commission earned on lay-offs, per supplier and length.
class CRep6 : public StatementRowSource {
protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    float m_pct[8] = {};
    double m_amnt[3] = {};
};

// Profit or loss per customer: name, amount, commission, winnings, net.
class CRep9 : public StatementRowSource {
protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    QString m_strSql;  // the per-customer statement last built
};

// The draw's profit and loss summary: one row of nine values.
class CRep10 : public ReportRowSource {
public:
    bool Open() override { return true; }
    bool First(ReportRowBuffer& row) override;
    bool Next(ReportRowBuffer&) override { return false; }
    void Close() override {}
};

// Purchases of each customer by number length.
class CRep11 : public StatementRowSource {
protected:
    QString OpeningStatement() const override;
    void Fill(ReportRowBuffer& row) override;
    double m_amnt[3] = {};
};
