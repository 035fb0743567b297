#include "core/ui/FrameServices.h"

#include <QApplication>
#include <QWidget>

FrameServices* FindFrame(QWidget* from)
{
    for (QWidget* w = from; w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<FrameServices*>(w))
            return frame;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = dynamic_cast<FrameServices*>(w))
            return frame;
    return nullptr;
}
