/*
 * Edits the bet-entry format settings: which entry formats are offered, the format each number
 * length and each function key starts with, five switches and a digit limit. Everything is loaded
 * from the ini file at construction. While the dialog is open, ticking any of the first nine
 * formats refills every dropdown with the ticked formats only. The set button writes everything
 * back and closes, or stays open if the write fails. m_bFormat holds the formats the lists offer;
 * it is loaded from the file, and for the first nine formats it is refreshed from the boxes before
 * each refill.
 */
#include "core/ui/Config.h"

#include "core/App.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/DialogButtons.h"
#include "res/CommandIds.h"
#include "res/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kFormatsThatRefill = 9;  // only 0 .. 8 refill the lists and rule the set button
}  // namespace

CConfig::CConfig(QWidget* parent) : FormDialog(parent)
{
    setWindowTitle(QStringLiteral("กำหนดรูปแบบการป้อนข้อมูล"));

    auto* formats = new QGroupBox(QStringLiteral("รูปแบบที่ใช้"), this);
    auto* formatGrid = new QGridLayout(formats);
    // The boxes fill five rows per column, so format i sits at row i % 5, column i / 5: format 7
    // is at row 2, column 1.
    for (int i = 0; i < kEntryFormatCount; ++i) {
        m_formatBox[i] = new QCheckBox(EntryFormatName(i), formats);
        m_formatBox[i]->setObjectName(QString::number(IDC_FIRST_FORMAT + i));
        formatGrid->addWidget(m_formatBox[i], i % 5, i / 5);
    }

    auto* lists = new QGridLayout;
    const QString listLabels[3] = {QStringLiteral("สามตัว"), QStringLiteral("สองตัว"), QStringLiteral("เลขวิ่ง")};
    const int listIds[3] = {IDC_THREE_LIST, IDC_TWO_LIST, IDC_ONE_LIST};
    // The three lists by number length sit in column 0, and the function-key lists follow four to
    // a column pair from column 2: n = 8 is labelled F6 and goes in row 1, with its label in
    // column 4 and its list in column 5.
    for (int n = 0; n < 3 + kFunctionKeyFormats; ++n) {
        const bool byLength = n < 3;
        const int id = byLength ? listIds[n] : IDC_F1_LIST + (n - 3);
        m_lists[n] = new QComboBox(this);
        m_lists[n]->setObjectName(QString::number(id));
        const QString label = byLength ? listLabels[n] : QStringLiteral("F%1").arg(n - 2);
        const int row = byLength ? n : (n - 3) % 4;
        const int column = byLength ? 0 : 2 + 2 * ((n - 3) / 4);
        lists->addWidget(new QLabel(label, this), row, column);
        lists->addWidget(m_lists[n], row, column + 1);
    }

    m_hasAuto = new QCheckBox(QStringLiteral("เปลี่ยนรูปแบบเมื่อเปลี่ยนหลัก"), this);
    m_hasAuto->setObjectName(QString::number(IDC_AUTO));
    m_hasWarn = new QCheckBox(QStringLiteral("เตือนเมื่อผู้ใช้เลือกสองตัวโต๊ด"), this);
    m_hasWarn->setObjectName(QString::number(IDC_WARN));
    m_playSound = new QCheckBox(QStringLiteral("เสียงบอกตอนบันทึกข้อมูล"), this);
    m_playSound->setObjectName(QString::number(IDC_SOUND));
    m_groupTwo = new QCheckBox(QStringLiteral("ขายเลขสองตัวเป็นชุด"), this);
    m_groupTwo->setObjectName(QString::number(IDC_GROUP_TWO));
    m_expTod = new QCheckBox(QStringLiteral("กระจายโต๊ดเป็นสามตัวตรง"), this);
    m_expTod->setObjectName(QString::number(IDC_EXP_TOD));

    m_maxDigit = new QComboBox(this);
    m_maxDigit->setObjectName(QString::number(IDC_MAX_DIGIT));
    // Index d - 1 stands for a limit of d digits, and that index is what is stored as maxdigit.
    for (int d = 1; d <= 5; ++d)
        m_maxDigit->addItem(QStringLiteral("%1 หลัก").arg(d));

    m_set = new QPushButton(QStringLiteral("กำหนด"), this);
    m_set->setObjectName(QString::number(IDC_SET));
    m_cancel = new QPushButton(QStringLiteral("ยกเลิก"), this);
    m_cancel->setObjectName(QString::number(IDCANCEL));

    auto* switches = new QVBoxLayout;
    for (QCheckBox* box : {m_hasAuto, m_hasWarn, m_playSound, m_groupTwo, m_expTod})
        switches->addWidget(box);
    auto* digits = new QHBoxLayout;
    digits->addWidget(new QLabel(QStringLiteral("จำกัดหลักของตัวเลข"), this));
    digits->addWidget(m_maxDigit);
    digits->addStretch();
    switches->addLayout(digits);
    QHBoxLayout* buttons = ButtonRow({m_set, m_cancel});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(formats);
    layout->addLayout(lists);
    layout->addLayout(switches);
    layout->addLayout(buttons);

    connect(m_set, &QPushButton::clicked, this, &CConfig::OnSaveFormats);
    connect(m_cancel, &QPushButton::clicked, this, &CConfig::OnCancel);

    // Runs before the toggled signals are connected, so setting the loaded ticks does not start
    // OnFormatChecked and its refills.
    OnInitDialog();
    // Formats 9 to 14 take the normal way: their boxes change only what is stored.
    for (int i = 0; i < kFormatsThatRefill; ++i)
        connect(m_formatBox[i], &QCheckBox::toggled, this, &CConfig::OnFormatChecked);
}

bool CConfig::OnInitDialog()
{
    setWindowIcon(LoadResIcon(171));
    SetButtonIcon(m_set, ID_BUTTON_SAVE);
    SetButtonIcon(m_cancel, ID_BUTTON_CANCEL);

    const EntryFormatOptions options = EntryFormatOptions::Load(theApp.IniPath());
    for (int i = 0; i < kEntryFormatCount; ++i) {
        // m_bFormat must be filled before FillFormatLists, which offers only the formats set here.
        m_bFormat[i] = options.format[i];
        m_formatBox[i]->setChecked(m_bFormat[i] != 0);
    }
    m_hasAuto->setChecked(options.hasauto != 0);
    m_hasWarn->setChecked(options.haswarn != 0);
    m_playSound->setChecked(options.playsound != 0);
    m_groupTwo->setChecked(options.grouptwo != 0);
    m_expTod->setChecked(options.exptod != 0);

    FillFormatLists();

    const int byLength[3] = {options.three, options.two, options.one};
    int* selected[3] = {&m_nThree, &m_nTwo, &m_nOne};
    // A stored -1 leaves the member as it was; a stored format that is no longer offered makes
    // findData give -1, so that list shows no choice.
    for (int n = 0; n < 3; ++n) {
        if (byLength[n] >= 0)
            *selected[n] = m_lists[n]->findData(byLength[n]);
    }
    for (int k = 0; k < kFunctionKeyFormats; ++k)
        m_lists[3 + k]->setCurrentIndex(options.functionKey[k] >= 0 ? m_lists[3 + k]->findData(options.functionKey[k])
                                                                    : -1);
    m_maxDigit->setCurrentIndex(options.maxdigit);

    // Selects m_nThree, m_nTwo and m_nOne in the first three lists.
    UpdateData(false);
    return true;
}

// Moves the three by-length choices between the lists and m_nThree, m_nTwo and m_nOne: true reads
// the lists' current indexes, false selects them. The function-key lists take no part.
void CConfig::UpdateData(bool saveAndValidate)
{
    int* selected[3] = {&m_nThree, &m_nTwo, &m_nOne};
    for (int n = 0; n < 3; ++n) {
        if (saveAndValidate)
            *selected[n] = m_lists[n]->currentIndex();
        else
            m_lists[n]->setCurrentIndex(*selected[n]);
    }
}

int CConfig::SelectedFormat(const QComboBox* list)
{
    // With no selection this gives -1; otherwise it gives the format number kept as item data, not
    // the row, since the lists hold only offered formats and row 0 may be format 4.
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

void CConfig::FillFormatLists()
{
    // Each list keeps its choice by format number across the refill: the choice is read before the
    // clear and looked up after it, and a format just unticked leaves its list with no choice.
    for (QComboBox* list : m_lists) {
        const int remembered = SelectedFormat(list);
        list->clear();
        for (int i = 0; i < kEntryFormatCount; ++i) {
            if (m_bFormat[i])
                list->addItem(EntryFormatName(i), i);
        }
        list->setCurrentIndex(remembered >= 0 ? list->findData(remembered) : -1);
    }
}

void CConfig::OnFormatChecked()
{
    int offered = 0;
    for (int i = 0; i < kFormatsThatRefill; ++i) {
        // Only the first nine boxes are read here; m_bFormat for the later formats keeps its
        // loaded value.
        m_bFormat[i] = m_formatBox[i]->isChecked() ? 1 : 0;
        offered += m_bFormat[i];
    }
    // With none of the first nine ticked, the set button is disabled even when later formats are
    // still ticked.
    m_set->setEnabled(offered > 0);
    FillFormatLists();
}

void CConfig::OnSaveFormats()
{
    UpdateData(true);
    EntryFormatOptions options;
    options.three = SelectedFormat(m_lists[0]);
    options.two = SelectedFormat(m_lists[1]);
    options.one = SelectedFormat(m_lists[2]);
    for (int k = 0; k < kFunctionKeyFormats; ++k)
        options.functionKey[k] = SelectedFormat(m_lists[3 + k]);
    for (int i = 0; i < kEntryFormatCount; ++i)
        options.format[i] = m_formatBox[i]->isChecked() ? 1 : 0;
    options.hasauto = m_hasAuto->isChecked() ? 1 : 0;
    options.exptod = m_expTod->isChecked() ? 1 : 0;
    options.haswarn = m_hasWarn->isChecked() ? 1 : 0;
    options.playsound = m_playSound->isChecked() ? 1 : 0;
    options.maxdigit = m_maxDigit->currentIndex();
    options.grouptwo = m_groupTwo->isChecked() ? 1 : 0;
    // A failed write leaves the dialog open with the choices as they are,
    // so they can be set again once the file can be written.
    if (!options.Save(theApp.IniPath())) {
        ShowSettingsNotSaved();
        return;
    }
    // The dialog closes as accepted only after the ini write has succeeded.
    accept();
}

void CConfig::OnCancel()
{
    // Closes without writing anything, so the stored settings stay as they were loaded.
    reject();
}
