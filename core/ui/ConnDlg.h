#pragma once
// Database connection dialog: chooses the kind of database and where it
// lives, and stores the connection string for the next start.
#include "core/ui/FormDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CConnDlg : public FormDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_SET = 1042,
        IDC_COMPUTER = 1044,
        IDC_KIND = 1088,
        IDC_SOURCE = 1089,
        IDC_SOURCE_LABEL = 1091
    };

    explicit CConnDlg(QWidget* parent = nullptr);

    int m_nKind = 0;      // DatabaseKind chosen in list IDC_KIND
    QString m_strSource;  // edit IDC_SOURCE: file path or master machine

    // Fills the controls from the connection in use: the string the global
    // connection last opened, or the configured string when it never did.
    bool OnInitDialog();
    void OnSelChangeKind();
    // Writes the connection string for the next start and ends with 1;
    // refuses a data source that would reach into other keys of the string,
    // and stays open when the settings file cannot be written.
    void OnSetConnection();
    void OnCancel();

protected:
    void reject() override;

private:
    void UpdateData(bool saveAndValidate);

    QComboBox* m_kind = nullptr;
    QLabel* m_computer = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QLineEdit* m_source = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Runs the dialog modally: 1 when a connection was written, 0 on cancel.
int RunConnDlg(QWidget* parent);
