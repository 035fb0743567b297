#pragma once
// The pattern the master-data dialogs (operators, customers, suppliers)
// share: a recordset over the whole table, one record shown at a time,
// eight icon buttons, three modes, and the keys PgUp, PgDn, Insert, Delete
// and F2 taken before any control sees them, whichever has the focus.
#include "core/ui/FormDialog.h"
#include "res/CommandIds.h"
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

class DbError;
class QAbstractButton;
class QGroupBox;
class QLayout;
class QLineEdit;
class Recordset;

class MasterDataDialog : public FormDialog {
    Q_OBJECT
public:
    enum Mode { ModeBrowse = 0, ModeAdd = 1, ModeEdit = 2 };
    // What Enter does while browsing: start editing, or move on like
    // everywhere else.
    enum class EnterAction { Edit, NextField };
    // The icon buttons, by control id.
    enum ButtonId {
        IdPrevious = ID_BUTTON_PREVIOUS,
        IdNext = ID_BUTTON_NEXT,
        IdNew = ID_BUTTON_NEW,
        IdDelete = ID_BUTTON_DELETE,
        IdEdit = ID_BUTTON_EDIT,
        IdSave = ID_BUTTON_SAVE,
        IdCancel = ID_BUTTON_CANCEL,
        IdClose = ID_BUTTON_CLOSE,
    };

    ~MasterDataDialog() override;

    int m_nMode = ModeBrowse;
    std::unique_ptr<Recordset> m_pRs;

    // The operations of the buttons and keys.
    virtual void OnPrevious();
    virtual void OnNext();
    virtual void OnNew() = 0;
    virtual void OnDelete() = 0;
    virtual void OnEdit();
    virtual void OnSave();
    virtual void OnClose();
    // Enter and Esc.
    void OnOK() override;
    virtual void OnCancel();
    // Edits on or off; the navigation buttons the opposite way, save and
    // cancel the same way, close always on.
    virtual void EnableEditing(bool on);
    // Load: the current row into the fields (errors shown). Save: the
    // fields into the database; false when nothing was stored.
    bool TransferRecord(bool load);

    QAbstractButton* Button(int id) const;

protected:
    MasterDataDialog(QWidget* parent, EnterAction enter);

    // The current row into the fields; throws DbError.
    virtual void LoadRecord() = 0;
    // The fields into the database, showing its own messages.
    virtual bool SaveRecord() = 0;
    // The edit that takes the focus when adding or editing starts.
    virtual QWidget* FirstEdit() const;

    // --- building -------------------------------------------------------
    // Number: right-aligned and kept as typed; the dialog checks it on
    // saving, so a stray key is refused by name instead of being dropped
    // into another number.
    enum class EditKind { Text, Password, Number };
    // An edit named after its control id; typing limited to maxLength
    // characters (0: no limit).
    QLineEdit* MakeEdit(int id, EditKind kind, int maxLength);
    // Edits in a captioned box, side by side, each after its label and
    // before its unit.
    struct LabeledEdit {
        QString label;
        QLineEdit* edit;
        QString unit;
    };
    QGroupBox* MakeGroup(const QString& caption, const QList<LabeledEdit>& items);
    // The row of the eight icon buttons.
    QLayout* MakeButtonRow();
    // Tab order: the edits in the order made, then the buttons.
    void FinishTabOrder();
    // Shows a stored value whole, even when longer than typing allows.
    static void SetFieldText(QLineEdit* edit, const QString& text);

    // --- the recordset ----------------------------------------------------
    // Opens the dialog's query (dynamic cursor) on the global connection;
    // an error is shown and leaves the dialog without rows.
    void OpenRecordset(const QString& sql);
    bool IsEmpty() const;
    // Runs the query again (when asked), moves to its last row and loads
    // it; false, with the fields kept, when no row is left. Throws DbError.
    bool MoveToLastRow(bool requery);
    // The same with an error shown, and an empty table told as such.
    bool ShowLastRow(bool requery);
    // After the last row was deleted: says so and how to add a new one.
    void ShowNoRowsLeft();
    // The error's description as text, its message as caption.
    void ShowDbError(const DbError& error);
    // The delete question the three dialogs ask, in the customer's wording
    // unless the dialog names what it keeps.
    bool AskDelete(const QString& question = QStringLiteral("คุณต้องการลบยี่ปั๊วรายนี้"));
    // Back to browsing with the focus on the dialog.
    void EndEditing();

    void done(int result) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<QLineEdit*> m_edits;

private:
    void Step(bool forward);
    bool TakeKey(int key);

    EnterAction m_enter;
    QString m_strQuery;
    QMap<int, QAbstractButton*> m_buttons;
};
