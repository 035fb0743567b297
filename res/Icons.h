#pragma once
// The program's icons, keyed by the resource numbers the windows use: the
// application (128), the child windows (131, 207), the dialogs (136, 137,
// 141, 156, 159, 171, 176, 179, 186, 188, 190), the logon picture (175),
// the buttons (ID_BUTTON_* in res/CommandIds.h, 152, 199) and the toolbar
// images, which carry the number of their command. All are drawn, so they
// scale.
#include <QIcon>

// A null icon when the number names no icon.
QIcon LoadResIcon(int id);
