#pragma once
// The button kit every dialog uses: a button gets its icon by resource
// number and its tooltip by string-table number.
#include <QColor>
#include <QSize>

class QAbstractButton;
class QToolButton;

// Icon of resource iconId beside the button's text (16 x 16 unless said).
void SetButtonIcon(QAbstractButton* button, int iconId, const QSize& size = QSize(16, 16));

// Tooltip from the string table; a command string gives its text after
// "\n", any other string the whole text.
void SetButtonTooltip(QAbstractButton* button, int stringId);

// Both at once; the master-data buttons use their control id for both.
void SetupBitmapButton(QAbstractButton* button, int iconId, int tooltipId = 0);

// The icon above the text, as the bet-entry dialog's big buttons have it.
void SetIconAboveText(QToolButton* button, const QSize& iconSize = QSize(32, 32));

// Text colour while the pointer is over the button.
void SetHoverTextColor(QAbstractButton* button, const QColor& color);
