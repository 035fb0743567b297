#pragma once
// The keying-check window: an empty list of thirteen columns under which
// the typed numbers are to be checked against the keep limits.
#include <QWidget>

class QTableWidget;

class CEditTrans : public QWidget {
    Q_OBJECT
public:
    // The list's id, which is its object name.
    enum ControlId : int { IDC_LIST = 1013 };

    explicit CEditTrans(QWidget* parent = nullptr);
    QTableWidget* m_list = nullptr;  // IDC_LIST
};
