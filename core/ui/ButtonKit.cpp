/*
 * Dresses a Qt button from the resource tables: its icon and icon size, its tooltip, text under
 * the icon, and a hover text colour set through a style sheet.
 */
#include "core/ui/ButtonKit.h"

#include "res/Icons.h"
#include "res/Strings.h"

#include <QAbstractButton>
#include <QToolButton>

void SetButtonIcon(QAbstractButton* button, int iconId, const QSize& size)
{
    button->setIcon(LoadResIcon(iconId));
    button->setIconSize(size);
}

void SetButtonTooltip(QAbstractButton* button, int stringId)
{
    const QString tip = ResTooltip(stringId);
    // When ResTooltip gives an empty text, the whole string of the same number becomes the
    // tooltip.
    button->setToolTip(tip.isEmpty() ? LoadResString(stringId) : tip);
}

void SetupBitmapButton(QAbstractButton* button, int iconId, int tooltipId)
{
    SetButtonIcon(button, iconId);
    if (tooltipId > 0)
        SetButtonTooltip(button, tooltipId);
}

void SetIconAboveText(QToolButton* button, const QSize& iconSize)
{
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(iconSize);
}

void SetHoverTextColor(QAbstractButton* button, const QColor& color)
{
    // The selector is the button's own class name, such as QPushButton:hover, so only the hover
    // colour is set; this replaces any style sheet the button already had.
    button->setStyleSheet(QStringLiteral("%1:hover { color: %2; }")
                              .arg(QString::fromLatin1(button->metaObject()->className()), color.name()));
}
