/*
 * Builds a BetBook for the draw, with an empty third argument, only to read its betting-closed
 * flag.
 */
#include "betting/ui/BettingClosed.h"

#include "betting/BetBook.h"
#include "core/MessageBox.h"

bool RefuseWhileBettingClosed(Connection& connection, const QString& trandtLiteral)
{
    if (!BetBook(connection, trandtLiteral, QString()).IsBettingClosed())
        return false;
    AppMessageBox(BetBook::ClosedMessage(), QString(), MB_OK);
    return true;
}
