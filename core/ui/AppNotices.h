#pragma once
// Where the application object's notices reach the operator: the windows
// and the frame show what start-up, the logon and the connection hand up,
// each notice once, in the order it came.
#include "core/App.h"

#include <functional>

// A database error with its Thai advice (ShowDatabaseError), else the message.
void ShowNotice(const OperatorNotice& notice);
void ShowNotices(const OperatorNotices& notices);

// A settings write failed: what to check.
void ShowSettingsNotSaved();

// Rebuilds the number totals of the working draw; false after a failure,
// which is shown and leaves them as they were. `running` hears true when
// the rebuild starts and false when it ends, before a failure is shown.
bool RecalcSumTran(const std::function<void(bool running)>& running = {});

// g_pConnection opened for one command and closed on every way out of it;
// a fall-back to the local database is shown as the open makes it:
//   ScopedConnection open; if (!open.IsOpen()) return; ...
class ScopedConnection {
public:
    ScopedConnection() { ShowNotices(m_scope.Notices()); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    bool IsOpen() const { return m_scope.IsOpen(); }
    // The connection this scope holds open.
    Connection& Get() const { return m_scope.Get(); }

private:
    ConnectionScope m_scope;
};
