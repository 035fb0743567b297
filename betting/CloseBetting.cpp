#include "betting/CloseBetting.h"

#include "betting/BetBook.h"
#include "core/DataAccess.h"
#include "core/FirstValue.h"

bool ToggleBetting(Connection& connection, const QString& trandtLiteral)
{
    const auto forDraw = [&](QString sql) { return sql.replace(QLatin1String("%s"), trandtLiteral); };
    bool nowClosed = false;
    BetBook(connection, trandtLiteral, QString()).InTransaction([&] {
        // The row is locked before it is read: a toggle on another computer
        // waits until this one is committed, then reads what it left.
        const bool stored =
            connection.Execute(forDraw(QStringLiteral("UPDATE TCLOSED SET CLOSED=CLOSED WHERE TRANDT=%s"))) > 0;
        const QString status =
            ReadFirstValue(connection, forDraw(QStringLiteral("SELECT CLOSED FROM TCLOSED WHERE TRANDT=%s")), QString(),
                           [](Recordset& rs) { return GetFieldString(rs, 0); });
        if (status.isEmpty()) {
            try {
                connection.Execute(forDraw(QStringLiteral("INSERT INTO TCLOSED(TRANDT,CLOSED) VALUES(%s,'Y')")));
            } catch (const DbError& e) {
                // Another computer inserted the row since: run again on it.
                if (!stored && e.IsDuplicate())
                    throw DbError(e.Description(), e.ErrorMessage(), DbError::Reason::Conflict);
                throw;
            }
            nowClosed = true;
        } else if (status.startsWith(u'Y')) {
            connection.Execute(forDraw(QStringLiteral("UPDATE TCLOSED SET CLOSED='N' WHERE TRANDT=%s")));
            nowClosed = false;
        } else {
            connection.Execute(forDraw(QStringLiteral("UPDATE TCLOSED SET CLOSED='Y' WHERE TRANDT=%s")));
            nowClosed = true;
        }
    });
    return nowClosed;
}
