#pragma once
// Room for the whole of a text: Thai marks stacked over a vowel reach above
// a line's ascent, and vowels under a tall consonant below its descent, so
// a label as tall as its lines cuts them. Labels get that room as margins,
// and a dialog the size its labels need once its fields are in place.
#include <QMargins>

class QFont;
class QLabel;
class QPaintDevice;
class QWidget;

// How far the ink of the font's tallest and deepest glyphs reaches above
// the first line and below the last, in the device's pixels.
QMargins InkBeyondLines(const QFont& font, QPaintDevice& device);

// Gives a text label room above and below for that ink.
void FitLabelToText(QLabel* label);

// Fits every label of the dialog, and makes the dialog tall enough for its
// layout as it now is (fields shown or hidden after it was built, lines
// wrapped at the width they got).
void FitDialogToText(QWidget* dialog);
