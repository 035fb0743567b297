/*
 * Draws the number-movement window: one line chart per number length, with a line for each kind,
 * beside three top-five tables per length. The constructor reads all totals once on its own
 * connection and builds the charts. In each chart the x axis is the number's value and the y axis
 * runs to the group's real maximum. RefreshTables fills the tables with a fresh read from the
 * database. A left click on the charts (through the event filter) or elsewhere (through
 * mousePressEvent) refreshes the tables, while the charts keep their first read.
 */
#include "reports/ui/Graph.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/ui/AppNotices.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTableWidget>
#include <QValueAxis>

namespace {
// Index k of the colours matches index k of the kinds, and the same k picks the line, its table
// header colour and the table text.
const QColor kColours[3] = {QColor(255, 0, 0), QColor(51, 102, 0), QColor(0, 0, 255)};
const char* const kKinds[3] = {"บน", "ล่าง", "โต๊ด"};
// Index g is the number length minus one.
const char* const kTitles[3] = {"เลขวิ่ง", "สองตัว", "สามตัว"};

// A font the operator can read on the screen.
QFont ReadableFont(int points)
{
    QFont font(QStringLiteral("Loma"));
    font.setPointSize(points);
    return font;
}

// The number axis of a length, labelled as the numbers are written: each
// tenth of the range and the last number, 00, 10 … 90, 99.
QCategoryAxis* MakeNumberAxis(int length, int count)
{
    auto* axis = new QCategoryAxis;
    axis->setRange(0, count - 1);
    axis->setStartValue(0);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // With 100 numbers the step is 10, giving labels 00, 10 … 90, and then 99 is added because 99
    // is not a multiple of 10. With 10 numbers every number from 0 to 9 is labelled and nothing is
    // added.
    const int step = count / 10;
    for (int number = 0; number < count; number += step)
        axis->append(QStringLiteral("%1").arg(number, length, 10, QLatin1Char('0')), number);
    if ((count - 1) % step != 0)
        axis->append(QStringLiteral("%1").arg(count - 1, length, 10, QLatin1Char('0')), count - 1);
    return axis;
}

}  // namespace

CGraph::CGraph(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CGraph"));
    {
        ScopedConnection open;
        try {
            // On a database error the message is shown and the charts are built from whatever
            // m_values holds.
            m_values = ReadNumberMovement(*g_pConnection, theApp.m_strTrandt);
        } catch (const DbError& e) {
            ShowDatabaseError(e, 0);
        }
    }
    auto* layout = new QGridLayout(this);
    for (int g = 0; g < 3; ++g) {
        auto* chart = new QChart;
        chart->setTitle(QString::fromUtf8(kTitles[g]));
        chart->setTitleFont(ReadableFont(12));
        chart->legend()->setFont(ReadableFont(10));
        // All three charts share the same kinds and colours, so one legend serves them all.
        chart->legend()->setVisible(g == 0);
        const int count = int(m_values.groups[g].size());
        auto* x = MakeNumberAxis(g + 1, count);
        x->setLabelsFont(ReadableFont(9));
        auto* y = new QValueAxis;
        // The axis reaches the real maximum, whatever its size.
        y->setRange(0, std::max<qint64>(m_values.maxima[g], 1));
        y->setLabelFormat(QStringLiteral("%.0f"));
        y->setLabelsFont(ReadableFont(9));
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        m_axes[g] = y;
        for (int k = 0; k < 3; ++k) {
            auto* series = new QLineSeries;
            series->setName(QString::fromUtf8(kKinds[k]));
            series->setPen(QPen(kColours[k], 1.5));
            QList<QPointF> points;
            points.reserve(count);
            for (int n = 0; n < count; ++n)
                points.append(QPointF(n, double(m_values.groups[g][n][k])));
            series->replace(points);
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
            m_series[g][k] = series;
        }
        auto* view = new QChartView(chart, this);
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(180);
        // The view takes the clicks on the chart for itself.
        view->viewport()->installEventFilter(this);
        layout->addWidget(view, g, 0);
        // The chart column takes the spare width, while the table columns keep no stretch.
        layout->setColumnStretch(0, 3);
        for (int k = 0; k < 3; ++k) {
            auto* table = new QTableWidget(0, 2, this);
            table->setObjectName(QStringLiteral("top%1_%2").arg(g + 1).arg(k));
            table->setHorizontalHeaderLabels({QStringLiteral("ตัวเลข"), QStringLiteral("จำนวนเงิน")});
            table->horizontalHeader()->setStyleSheet(QStringLiteral("color: %1").arg(kColours[k].name()));
            table->verticalHeader()->hide();
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setFont(ReadableFont(10));
            // Clicks pass through the tables to CGraph, so its mousePressEvent refreshes them too.
            table->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(table, g, 1 + k);
            m_tables[g][k] = table;
        }
    }
    RefreshTables();
}

void CGraph::RefreshTables()
{
    ScopedConnection open;
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < 3; ++k) {
            QTableWidget* table = m_tables[g][k];
            // The table is cleared before the read, so a failed read leaves it empty rather than
            // showing old rows.
            table->setRowCount(0);
            try {
                // TopFive takes the length (1 to 3) and the kind index.
                const auto top = TopFive(*g_pConnection, theApp.m_strTrandt, g + 1, k);
                table->setRowCount(int(top.size()));
                for (int r = 0; r < top.size(); ++r) {
                    auto* number = new QTableWidgetItem(top[r].first);
                    number->setTextAlignment(Qt::AlignCenter);
                    number->setForeground(kColours[k]);
                    auto* amount = new QTableWidgetItem(top[r].second);
                    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    amount->setForeground(kColours[k]);
                    table->setItem(r, 0, number);
                    table->setItem(r, 1, amount);
                }
            } catch (const DbError& e) {
                ShowDatabaseError(e, 0);
                // After the first failure the message is shown once, and the tables not yet
                // reached keep their earlier rows.
                return;
            }
        }
    }
}

bool CGraph::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        RefreshTables();
    // The event is passed on, so the chart view still receives the click.
    return QWidget::eventFilter(watched, event);
}

void CGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        RefreshTables();
    QWidget::mousePressEvent(event);
}
