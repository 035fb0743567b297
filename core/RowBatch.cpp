/*
 * Collects the values of many rows and writes them as multi-row INSERT statements: Add appends
 * values and calls Flush once `hold` rows wait, and Flush cuts what is held into statements of at
 * most kRowsPerStatement rows.
 */
#include "core/RowBatch.h"

#include "core/DataAccess.h"
#include "core/Dialect.h"

#include <algorithm>

RowBatch::RowBatch(Connection& connection, QString head, QString values, int hold)
    : m_connection(connection),
      m_head(std::move(head)),
      m_values(std::move(values)),
      m_columns(int(m_values.count(QLatin1Char('?')))),
      m_hold(std::max(1, hold))
{
}

RowBatch::~RowBatch() = default;

QString RowBatch::Sql(int rows) const
{
    return MultiRowInsert(m_head, m_values, rows, m_connection.Kind());
}

void RowBatch::Add(const QVariantList& values)
{
    m_held += values;
    if (m_held.size() >= qsizetype(m_hold) * m_columns)
        Flush();
}

void RowBatch::Flush()
{
    const int count = m_columns > 0 ? int(m_held.size() / m_columns) : 0;
    const QVariantList held = std::exchange(m_held, {});
    // Example: 250 held rows give chunks of 100, 100 and 50; the full chunks reuse one prepared
    // statement kept in m_full, and the 50 gets its own text for that single call.
    for (int first = 0; first < count; first += kRowsPerStatement) {
        const int n = std::min(kRowsPerStatement, count - first);
        const QVariantList chunk = held.mid(qsizetype(first) * m_columns, qsizetype(n) * m_columns);
        if (n == kRowsPerStatement) {
            if (!m_full)
                m_full = std::make_unique<Statement>(m_connection, Sql(n));
            m_full->Execute(chunk);
        } else {
            m_connection.Execute(Sql(n), chunk);
        }
    }
}
