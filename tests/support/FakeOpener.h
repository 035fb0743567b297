#pragma once
// A desktop whose opener (xdg-open, the only program on PATH) answers with
// a given exit code, or is missing, and notes every address it was given.
// Nothing is really opened.
#include "support/ScopedEnv.h"

#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class FakeOpener {
public:
    static constexpr int kMissing = -1;       // no opener installed at all
    static constexpr int kStillRunning = -2;  // waits on the program it started, then fails
    explicit FakeOpener(int exitCode);

    QStringList Asked() const;  // the arguments it was started with, in order

private:
    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_path;
};
