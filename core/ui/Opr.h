#pragma once
// The operators dialog: the user names and passwords that may log on.
// Unlike the other master-data dialogs it opens the database connection
// itself and closes it when it is closed. A stored password is never shown:
// the password field starts empty, and an empty field keeps the stored one.
#include "core/App.h"
#include "core/ui/AppNotices.h"
#include "core/ui/MasterDataDialog.h"

#include <optional>

class COpr : public MasterDataDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_USER = 1044, IDC_PASSWD = 1045 };

    explicit COpr(QWidget* parent = nullptr);
    ~COpr() override;

    QString m_strUser;
    QString m_strPasswd;
    QString m_strOldUser;  // the name as loaded: the key of an update

    void OnNew() override;
    void OnDelete() override;
    void OnClose() override;

protected:
    void LoadRecord() override;
    bool SaveRecord() override;
    void done(int result) override;

private:
    void OnInitDialog();
    void UpdateData(bool save);
    void CloseConnection();
    // Tells why the typed name cannot be stored; the record stays for correcting.
    void RefuseName(const QString& message);

    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPasswd = nullptr;
    std::optional<ScopedConnection> m_connection;  // open while the dialog is
};
