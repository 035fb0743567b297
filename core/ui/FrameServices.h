#pragma once
// What the windows of the subsystems may ask of the main frame. The frame
// sits above every subsystem and implements this; the windows see only
// this, so no window depends on the frame's own header.
#include <QString>

class QMdiSubWindow;
class QWidget;

// A child window that handles commands of the frame itself (the report
// view's page and print buttons): the frame enables those buttons only
// while such a window is active and hands the command to it.
class ChildCommandTarget {
public:
    virtual ~ChildCommandTarget() = default;
    virtual bool HandlesCommand(int id) const = 0;
    virtual void OnChildCommand(int id) = 0;
};

class FrameServices {
public:
    // The frame's own window: the parent of the dialogs a command runs.
    virtual QWidget* FrameWindow() = 0;
    // Opens a window in the frame's MDI area: maximised, active, closed
    // and deleted with its sub-window.
    virtual QMdiSubWindow* OpenChildWindow(QWidget* window, const QString& title, int iconId = 131) = 0;
    // Runs a command as its menu item would (res/CommandIds.h).
    virtual void RunCommand(int id) = 0;

protected:
    ~FrameServices() = default;
};

// The frame the widget sits in, or else the frame among the application's
// windows (a dialog run without a parent); null when there is none.
FrameServices* FindFrame(QWidget* from);
