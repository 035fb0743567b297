#pragma once
// The number-movement chart: one line chart per number length with a line
// per kind (upper, lower, tod) placed by the number's value and scaled to
// the real maximum, and the top five numbers of each length and kind.
#include "reports/NumberMovement.h"

#include <QWidget>
#include <array>

class QChartView;
class QTableWidget;
class QLineSeries;
class QValueAxis;

class CGraph : public QWidget {
    Q_OBJECT
public:
    // Reads the totals on a connection of its own.
    explicit CGraph(QWidget* parent = nullptr);

    const NumberMovement& Values() const { return m_values; }
    QLineSeries* Series(int length, int kind) const { return m_series[length - 1][kind]; }
    QValueAxis* ValueAxis(int length) const { return m_axes[length - 1]; }
    QTableWidget* TopTable(int length, int kind) const { return m_tables[length - 1][kind]; }
    // Reads the top five tables again (a left click does it too).
    void RefreshTables();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    NumberMovement m_values;
    std::array<std::array<QLineSeries*, 3>, 3> m_series{};
    std::array<QValueAxis*, 3> m_axes{};
    std::array<std::array<QTableWidget*, 3>, 3> m_tables{};
};
