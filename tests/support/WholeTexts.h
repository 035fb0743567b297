#pragma once
// Finds the texts a window shows cut: a label, an edit or a table cell
// whose text is wider than the room the control gives it. A total that
// loses its leading digits is a wrong amount on screen.
#include <QFont>
#include <QSize>
#include <QStringList>
#include <functional>

class QWidget;

// One line per cut text ("objectName: text"), empty when all show whole.
// Only visible controls count; word-wrapped labels are left out.
QStringList CutTexts(QWidget* window);

// One line per label whose text does not get the height it needs
// ("objectName: n rows cut above/below"), empty when all show whole. The
// text is drawn as the label draws it, without clipping, around the
// label's place: every row of its ink, Thai marks above and below the
// lines included, must fall inside the label and inside the window.
QStringList ShortLabels(QWidget* window);

// The desktop's font for the life of the object: the family at the size in
// points, or the font as it is for an empty family; put back afterwards.
class DesktopFont {
public:
    DesktopFont(const QString& family, int points);
    ~DesktopFont();
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

    bool Found() const { return m_found; }  // the family is installed

private:
    QFont m_before;
    bool m_found = true;
};

// Saves what the window shows as a PNG into the build's test output
// folder and returns the path, for looking at.
QString SaveWindowImage(QWidget* window, const QString& name);

// Runs a test program's tests on an offscreen screen of the given size
// (the screen the dialogs are judged on); `run` makes and runs the tests
// once the application exists.
int RunOnScreen(QSize screen, int argc, char** argv, const std::function<int(int, char**)>& run);
