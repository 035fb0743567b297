#pragma once
// Rows of one INSERT written many to a statement: on a server every
// statement is a round trip, which costs more than the row it carries.
#include <QString>
#include <QVariantList>
#include <memory>

class Connection;
class Statement;

class RowBatch {
public:
    // head: "Insert Into t(a,b,c)"; values: one row as a SELECT list, with
    // a "?" for each value the row binds (cast, so every kind knows its type).
    // Rows are held until `hold` of them wait, then written.
    RowBatch(Connection& connection, QString head, QString values, int hold = kRowsPerStatement);
    ~RowBatch();
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    // One row's values, or several rows' laid end to end (as many values
    // each as the row has "?"); throws DbError when the rows held are
    // written and fail.
    void Add(const QVariantList& values);
    // Writes every row held.
    void Flush();

    static constexpr int kRowsPerStatement = 100;

private:
    QString Sql(int rows) const;

    Connection& m_connection;
    QString m_head;
    QString m_values;
    int m_columns;
    int m_hold;
    QVariantList m_held;
    std::unique_ptr<Statement> m_full;
};
