/*
 * Implements the browse, add and edit machinery shared by the master-data dialogs. A derived
 * dialog builds its edits with MakeEdit and MakeGroup and its buttons with MakeButtonRow, calls
 * FinishTabOrder, then opens its query with OpenRecordset. Navigation, editing and saving then
 * work through the recordset m_pRs, with LoadRecord and SaveRecord supplied by the derived class
 * and m_nMode telling browsing from editing. An application-wide event filter sends PgUp, PgDn,
 * Insert, Delete and F2 to the same operations the buttons call, and every close through done
 * first closes the recordset.
 */
#include "core/ui/MasterDataDialog.h"

#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/ButtonKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The name of the dynamic property where MakeEdit records the requested typing limit, so
// SetFieldText can restore it after widening maxLength.
const char* const kTypingLimit = "typingLimit";

QAbstractButton* MakeIconButton(QWidget* parent, int id)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::number(id));
    SetupBitmapButton(button, id, id);
    // Enter is the dialog's own key (edit or next field), never a click of
    // whatever button happens to be the default.
    button->setAutoDefault(false);
    return button;
}
}  // namespace

// The recordset exists from construction on, so the members use m_pRs without a null check; it
// stays closed until OpenRecordset.
MasterDataDialog::MasterDataDialog(QWidget* parent, EnterAction enter)
    : FormDialog(parent), m_pRs(std::make_unique<Recordset>()), m_enter(enter)
{
    // Application-wide, so the keys are seen before the focused control,
    // whatever it is; only key presses aimed at this dialog are taken.
    qApp->installEventFilter(this);
}

MasterDataDialog::~MasterDataDialog()
{
    // The filter was installed on the application, so it must be removed here; otherwise qApp
    // would keep calling into the destroyed dialog.
    qApp->removeEventFilter(this);
    // Close errors are swallowed because a destructor must not throw.
    try {
        if (m_pRs && m_pRs->IsOpen())
            m_pRs->Close();
    } catch (const DbError&) {
    }
}

QAbstractButton* MasterDataDialog::Button(int id) const
{
    return m_buttons.value(id);
}

QWidget* MasterDataDialog::FirstEdit() const
{
    // Used by OnEdit for the focus; with no edits made it returns null and the focus is not moved.
    return m_edits.isEmpty() ? nullptr : m_edits.first();
}

// --- building ------------------------------------------------------------

QLineEdit* MasterDataDialog::MakeEdit(int id, EditKind kind, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    // The limit is kept apart from maxLength because SetFieldText may raise maxLength to fit a
    // longer stored value.
    edit->setProperty(kTypingLimit, maxLength);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    switch (kind) {
    case EditKind::Text:
        break;
    case EditKind::Password:
        edit->setEchoMode(QLineEdit::Password);
        break;
    case EditKind::Number:
        edit->setAlignment(Qt::AlignRight);
        break;
    }
    m_edits << edit;
    return edit;
}

void MasterDataDialog::SetFieldText(QLineEdit* edit, const QString& text)
{
    // A limit on typing must not cut a value that was stored longer.
    const int limit = edit->property(kTypingLimit).toInt();
    // Limit 10 with a 14-character value gives maxLength 14, and a 5-character value gives 10;
    // limit 0 gives 32767, QLineEdit's default, which means no limit.
    edit->setMaxLength(limit > 0 ? qMax(limit, int(text.size())) : 32767);
    edit->setText(text);
}

QGroupBox* MasterDataDialog::MakeGroup(const QString& caption, const QList<LabeledEdit>& items)
{
    auto* group = new QGroupBox(caption, this);
    auto* row = new QHBoxLayout(group);
    for (const LabeledEdit& item : items) {
        if (!item.label.isEmpty()) {
            auto* label = new QLabel(item.label, group);
            label->setBuddy(item.edit);
            row->addWidget(label);
        }
        // Each edit gets stretch factor 1, so the edits share the row's spare width equally, none
        // narrower than 60 pixels.
        item.edit->setMinimumWidth(60);
        row->addWidget(item.edit, 1);
        if (!item.unit.isEmpty())
            row->addWidget(new QLabel(item.unit, group));
    }
    return group;
}

QLayout* MasterDataDialog::MakeButtonRow()
{
    auto* row = new QHBoxLayout;
    struct Wiring {
        int id;
        void (MasterDataDialog::*slot)();
    };
    // Pairs each button id with its operation; the order of entries is the left-to-right order of
    // the buttons.
    const Wiring wiring[] = {
        {IdPrevious, &MasterDataDialog::OnPrevious}, {IdNext, &MasterDataDialog::OnNext},
        {IdNew, &MasterDataDialog::OnNew},           {IdDelete, &MasterDataDialog::OnDelete},
        {IdEdit, &MasterDataDialog::OnEdit},         {IdSave, &MasterDataDialog::OnSave},
        {IdCancel, &MasterDataDialog::OnCancel},     {IdClose, &MasterDataDialog::OnClose},
    };
    row->addStretch();
    for (const Wiring& w : wiring) {
        QAbstractButton* button = MakeIconButton(this, w.id);
        const auto slot = w.slot;
        // Calling through the member pointer dispatches virtually, so a derived dialog's override
        // of OnNew, OnSave and so on is what runs.
        connect(button, &QAbstractButton::clicked, this, [this, slot] { (this->*slot)(); });
        // m_buttons is how Button, EnableEditing and FinishTabOrder find the buttons later.
        m_buttons.insert(w.id, button);
        row->addWidget(button);
    }
    row->addStretch();
    return row;
}

void MasterDataDialog::FinishTabOrder()
{
    QList<QWidget*> chain(m_edits.begin(), m_edits.end());
    // If MakeButtonRow was never called, the lookups find nothing and the chain holds only the
    // edits.
    for (int id : {IdPrevious, IdNext, IdNew, IdDelete, IdEdit, IdSave, IdCancel, IdClose})
        if (QAbstractButton* button = m_buttons.value(id))
            chain << button;
    // Links neighbouring pairs: two edits plus eight buttons make ten widgets and nine setTabOrder
    // calls.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// --- the recordset ---------------------------------------------------------

void MasterDataDialog::OpenRecordset(const QString& sql)
{
    // The query is kept so MoveToLastRow can reopen it when the recordset is closed.
    m_strQuery = sql;
    try {
        m_pRs->Open(sql, g_pConnection, CursorType::Dynamic);
    } catch (const DbError& e) {
        // After a failed open the recordset stays closed, which IsEmpty reports as no rows.
        ShowDbError(e);
    }
}

bool MasterDataDialog::IsEmpty() const
{
    // An open recordset with no rows is at both BOF and EOF at once.
    return !m_pRs->IsOpen() || (m_pRs->IsBOF() && m_pRs->IsEOF());
}

bool MasterDataDialog::MoveToLastRow(bool requery)
{
    // An open recordset is refreshed in place; a closed one, after a failed open or after done, is
    // reopened from the kept query.
    if (requery) {
        if (m_pRs->IsOpen())
            m_pRs->Requery();
        else
            m_pRs->Open(m_strQuery, g_pConnection, CursorType::Dynamic);
    }
    if (IsEmpty())
        return false;
    m_pRs->MoveLast();
    LoadRecord();
    return true;
}

bool MasterDataDialog::ShowLastRow(bool requery)
{
    try {
        if (MoveToLastRow(requery))
            return true;
        ShowNoRowsLeft();
    } catch (const DbError& e) {
        ShowDbError(e);
    }
    return false;
}

void MasterDataDialog::ShowNoRowsLeft()
{
    AppMessageBox(QStringLiteral("ลบข้อมูลเรียบร้อยแล้ว ไม่มีข้อมูลเหลืออยู่\nกด Insert เพื่อเพิ่มข้อมูลใหม่"), AppName(),
                  MB_OK | MB_ICONINFORMATION);
}

void MasterDataDialog::ShowDbError(const DbError& error)
{
    ShowDatabaseError(error, MB_OK);
}

bool MasterDataDialog::AskDelete(const QString& question)
{
    return AppMessageBox(question, QStringLiteral("ยืนยันการลบข้อมูล"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool MasterDataDialog::TransferRecord(bool load)
{
    // Saving is left entirely to SaveRecord; only loading catches DbError here.
    if (!load)
        return SaveRecord();
    try {
        LoadRecord();
        return true;
    } catch (const DbError& e) {
        ShowDbError(e);
        return false;
    }
}

// --- operations ------------------------------------------------------------

void MasterDataDialog::EnableEditing(bool on)
{
    for (QLineEdit* edit : m_edits)
        edit->setEnabled(on);
    for (int id : {IdPrevious, IdNext, IdNew, IdDelete, IdEdit})
        if (QAbstractButton* button = m_buttons.value(id))
            button->setEnabled(!on);
    for (int id : {IdSave, IdCancel})
        if (QAbstractButton* button = m_buttons.value(id))
            button->setEnabled(on);
    if (QAbstractButton* button = m_buttons.value(IdClose))
        button->setEnabled(true);
}

void MasterDataDialog::EndEditing()
{
    EnableEditing(false);
    // The focus goes to the dialog itself, since the edits it may have been in are now disabled.
    setFocus();
    m_nMode = ModeBrowse;
}

void MasterDataDialog::OnPrevious()
{
    Step(false);
}

void MasterDataDialog::OnNext()
{
    Step(true);
}

void MasterDataDialog::Step(bool forward)
{
    if (IsEmpty())
        return;
    try {
        // Past either end it stays on the first or the last row.
        if (forward) {
            // On the last row, MoveNext reaches EOF and MoveLast goes back, so the same row is
            // loaded again.
            m_pRs->MoveNext();
            if (m_pRs->IsEOF())
                m_pRs->MoveLast();
        } else {
            m_pRs->MovePrevious();
            if (m_pRs->IsBOF())
                m_pRs->MoveFirst();
        }
        LoadRecord();
    } catch (const DbError& e) {
        ShowDbError(e);
    }
}

void MasterDataDialog::OnEdit()
{
    // Nothing is shown to edit.
    if (IsEmpty())
        return;
    // Reloads the current row before unlocking the edits, so editing starts from the stored
    // values.
    TransferRecord(true);
    EnableEditing(true);
    if (QWidget* first = FirstEdit())
        first->setFocus();
    m_nMode = ModeEdit;
}

void MasterDataDialog::OnSave()
{
    // F2 while browsing saves the record shown; with no row there is none.
    if (m_nMode == ModeBrowse && IsEmpty())
        return;
    // A refused or failed save keeps the typed record and the mode, so it
    // can be corrected and saved again.
    if (!TransferRecord(false))
        return;
    // After a successful save the query runs again and its last row is shown; with no row left the
    // user is told instead.
    ShowLastRow(true);
    EndEditing();
}

void MasterDataDialog::OnClose()
{
    // Close returns 1, while Cancel in browse mode returns IDCANCEL.
    done(1);
}

void MasterDataDialog::OnOK()
{
    // While adding or editing, Enter always moves to the next control, whichever EnterAction was
    // chosen.
    if (m_enter == EnterAction::Edit && m_nMode == ModeBrowse)
        OnEdit();
    else
        focusNextChild();
}

void MasterDataDialog::OnCancel()
{
    // Cancel while browsing closes the dialog; while adding or editing it reloads the current row,
    // dropping the typed values, and returns to browsing.
    if (m_nMode == ModeBrowse) {
        done(IDCANCEL);
        return;
    }
    if (!IsEmpty())
        TransferRecord(true);
    EndEditing();
}

void MasterDataDialog::done(int result)
{
    try {
        // A failing close is ignored so the dialog still ends.
        if (m_pRs->IsOpen())
            m_pRs->Close();
    } catch (const DbError&) {
    }
    QDialog::done(result);
}

void MasterDataDialog::reject()
{
    // Esc and the window's close box.
    OnCancel();
}

// True means the key was handled; the filter then swallows the event, so Delete pressed inside an
// edit goes to OnDelete, not to the text.
bool MasterDataDialog::TakeKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        OnPrevious();
        return true;
    case Qt::Key_PageDown:
        OnNext();
        return true;
    case Qt::Key_Insert:
        OnNew();
        return true;
    case Qt::Key_Delete:
        OnDelete();
        return true;
    case Qt::Key_F2:
        OnSave();
        return true;
    }
    return false;
}

bool MasterDataDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses for widgets whose top-level window is this visible dialog are taken; keys
    // in any other window pass on untouched.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isVisible()
        && static_cast<QWidget*>(watched)->window() == this) {
        if (TakeKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
