#pragma once
// Finds the texts a window shows cut: a label, an edit or a table cell
// whose text is wider than the room the control gives it. A total that
// loses its leading digits is a wrong amount on screen.
#include <QStringList>

class QWidget;

// One line per cut text ("objectName: text"), empty when all show whole.
// Only visible controls count; word-wrapped labels are left out.
QStringList CutTexts(QWidget* window);

// Saves what the window shows as a PNG into the build's test output
// folder and returns the path, for looking at.
QString SaveWindowImage(QWidget* window, const QString& name);
