/*
 * Shows the application's notices as message boxes, a database error through ShowDatabaseError and
 * anything else as plain text, and turns a failed totals rebuild into a shown error and a false
 * result.
 */
#include "core/ui/AppNotices.h"

#include "core/MessageBox.h"

void ShowNotice(const OperatorNotice& notice)
{
    if (notice.error)
        ShowDatabaseError(*notice.error, notice.type);
    else
        AppMessageBox(notice.text, notice.caption, notice.type);
}

void ShowNotices(const OperatorNotices& notices)
{
    for (const OperatorNotice& notice : notices)
        ShowNotice(notice);
}

void ShowSettingsNotSaved()
{
    ShowNotice(SettingsNotSaved());
}

bool RecalcSumTran(const std::function<void(bool running)>& running)
{
    try {
        theApp.RebuildDrawTotals(running);
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return false;
    }
    return true;
}
