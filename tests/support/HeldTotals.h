#pragma once
// Another computer's work on the draw's totals (a rebuild, a lay-off round,
// a rebook): a thread of its own keeps the draw's tables for a while, and a
// watch that is called at each paint of a widget, to see what a waiting
// window shows meanwhile.
#include "core/DataAccess.h"
#include "core/SumTranRebuild.h"

#include <QEvent>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <functional>
#include <memory>

class HeldTotals {
public:
    // Returns once the tables are kept (or keeping them failed: Failed()).
    HeldTotals(const QString& connectionString, const QString& trandt, int holdMs)
    {
        m_work.reset(QThread::create([=, this] {
            try {
                Connection c;
                c.Open(connectionString);
                TransactionScope tx(c, DrawTotalsTables());
                c.Execute(QStringLiteral("update sumtran set uamnt=uamnt where trandt=%1").arg(trandt));
                m_kept.release();
                // Until the time is up, or the test has seen what it waited for.
                m_release.tryAcquire(1, holdMs);
                tx.Commit();
            } catch (const DbError& err) {
                m_failed = err.Description();
                m_kept.release();
            }
        }));
        m_work->start();
        if (!m_kept.tryAcquire(1, 30000))
            m_failed = QStringLiteral("the tables were not kept within 30 s");
    }
    ~HeldTotals() { m_work->wait(); }
    HeldTotals(const HeldTotals&) = delete;
    HeldTotals& operator=(const HeldTotals&) = delete;

    const QString& Failed() const { return m_failed; }
    // Ends the work before its time.
    void Release() { m_release.release(); }
    // True once the work has ended, within the time.
    bool Ended(int ms) { return m_work->wait(ms); }

private:
    QSemaphore m_kept;
    QSemaphore m_release;
    QString m_failed;
    std::unique_ptr<QThread> m_work;
};

// Calls back at each paint event of the widget it filters, before it is painted.
struct PaintWatch : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::Paint)
            painted();
        return false;
    }
};
