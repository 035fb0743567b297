#pragma once
// The wait cursor for the length of a block, taken back on every way out;
// nothing where there is no screen to show it on (the command-line tools).
#include <QCursor>
#include <QGuiApplication>
#include <functional>
#include <memory>
#include <optional>

class WaitCursor {
public:
    WaitCursor()
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    const bool m_shown = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
};

// For engine code that says when its work starts (true) and ends (false):
// the wait cursor shows in between.
inline std::function<void(bool running)> WaitCursorWhileRunning()
{
    auto cursor = std::make_shared<std::optional<WaitCursor>>();
    return [cursor](bool running) {
        if (running)
            cursor->emplace();
        else
            cursor->reset();
    };
}
