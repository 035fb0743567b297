#pragma once
// The bet-entry dialog as the operator finds it when opened from the menu.
#include "betting/ui/Trans.h"
#include "core/ui/LotDigit.h"

#include <QTest>
#include <memory>

// A new dialog in `dlg`, shown and active, the cursor in the number field.
inline CTrans* OpenTransDialog(std::unique_ptr<CTrans>& dlg)
{
    dlg.reset(new CTrans);
    dlg->show();
    dlg->activateWindow();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        qWarning("dialog not active");
    dlg->m_editDigit->setFocus();
    return dlg.get();
}
