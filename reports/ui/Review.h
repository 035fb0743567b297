#pragma once
// The number summary window: the numbers of the working draw with their
// totals, keep limits, excess and laid-off amounts; a context menu filters
// and sorts, the print command prints the list through the report engine.
#include "core/ui/FrameServices.h"
#include "reports/NumberSummary.h"
#include "res/CommandIds.h"

#include <QHash>
#include <QWidget>

class QAction;
class QMenu;
class QTableWidget;

class CReview : public QWidget, public ChildCommandTarget {
    Q_OBJECT
public:
    explicit CReview(QWidget* parent = nullptr);

    QTableWidget* List() const { return m_wndList; }
    QMenu* ContextMenu() const { return m_menuPopup; }
    // The context-menu command (ID_SHOW_ALL to ID_FETCH, ID_SORT_BY_TOTAL to ID_SORT_BY_TOD, ID_SORT_BY_NUMBER).
    void RunCommand(int id);
    // Fetches with the current filter and sort on a connection of its own.
    void Fetch();
    // Prints the rows of the last fetch.
    void Print();

    int m_nLength = 0;
    int m_nSort = 0;
    QString m_strSql;
    KeepLimits m_keepLimits{};

    bool HandlesCommand(int id) const override { return id == ID_FILE_PRINT; }
    void OnChildCommand(int id) override;

private:
    QTableWidget* m_wndList = nullptr;
    QMenu* m_menuPopup;
};
