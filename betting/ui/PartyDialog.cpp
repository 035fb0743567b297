#include "betting/ui/PartyDialog.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "core/ui/WaitCursor.h"
#include "res/Icons.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The control of each field.
constexpr int kControlIds[PfCount] = {
    PartyDialog::IDC_NAME,    PartyDialog::IDC_PCT_THU,  PartyDialog::IDC_PCT_THL,  PartyDialog::IDC_PCT_THT,
    PartyDialog::IDC_PCT_TWU, PartyDialog::IDC_PCT_TWL,  PartyDialog::IDC_PCT_TWT,  PartyDialog::IDC_PCT_RNU,
    PartyDialog::IDC_PCT_RNL, PartyDialog::IDC_PCT_FOUR, PartyDialog::IDC_PCT_FIVE, PartyDialog::IDC_PAY_THU,
    PartyDialog::IDC_PAY_THL, PartyDialog::IDC_PAY_THT,  PartyDialog::IDC_PAY_TWU,  PartyDialog::IDC_PAY_TWL,
    PartyDialog::IDC_PAY_TWT, PartyDialog::IDC_PAY_RNU,  PartyDialog::IDC_PAY_RNL,  PartyDialog::IDC_FOUR,
    PartyDialog::IDC_FIVE,    PartyDialog::IDC_GTWU,     PartyDialog::IDC_GTWL,
};

// The fields in the order the cursor walks them.
constexpr int kTabOrder[] = {
    PfName,    PfPct + 0, PfPct + 1, PfPct + 2, PfPct + 3, PfPct + 4, PfPct + 5, PfPct + 6,
    PfPct + 7, PfGtwu,    PfGtwl,    PfPct + 8, PfFour,    PfPct + 9, PfFive,    PfPay + 0,
    PfPay + 1, PfPay + 2, PfPay + 3, PfPay + 4, PfPay + 5, PfPay + 6, PfPay + 7,
};

const QString kUpper = QStringLiteral("บน");
const QString kLower = QStringLiteral("ล่าง");
const QString kTod = QStringLiteral("โต๊ด");
const QString kPercent = QStringLiteral("%");
}  // namespace

PartyDialog::PartyDialog(QWidget* parent, PartyKind kind, EnterAction enter)
    : MasterDataDialog(parent, enter), m_texts(DefaultPartyTexts(kind)), m_kind(kind)
{
}

void PartyDialog::Initialise(const QString& title, const QString& nameLabel, int iconId)
{
    WaitCursor wait;
    setWindowTitle(title);
    for (int field : kTabOrder) {
        if (!PartyHasField(m_kind, field))
            continue;
        EditKind kind = EditKind::Number;
        int limit = 0;
        if (field == PfName) {
            kind = EditKind::Text;
            limit = 50;
        } else if (field >= PfPct && field < PfPct + 8) {
            // Admits a stored "100.00"; the value is checked for 0-100 on saving.
            // The four- and five-digit percents have no limit, as the prices.
            limit = 6;
        } else if (field >= PfPay && field < PfPay + 8) {
            limit = 7;
        }
        m_fieldEdits[field] = MakeEdit(kControlIds[field], kind, limit);
    }
    BuildLayout(nameLabel);
    FinishTabOrder();
    UpdateData(false);

    OpenRecordset(PartySelect(m_kind, theApp.m_nRateSet));
    try {
        m_nMaxNumber = ReadMaxPartyNumber(m_kind, *g_pConnection);
    } catch (const DbError& e) {
        ShowDbError(e);
    }
    m_nMode = ModeBrowse;

    setWindowIcon(LoadResIcon(iconId));
    EnableEditing(false);
    if (!IsEmpty())
        ShowLastRow(false);
    setFocus();
}

void PartyDialog::BuildLayout(const QString& nameLabel)
{
    const auto e = [this](int field) { return m_fieldEdits[field]; };

    auto* nameRow = new QHBoxLayout;
    auto* name = new QLabel(nameLabel, this);
    name->setBuddy(e(PfName));
    nameRow->addWidget(name);
    nameRow->addWidget(e(PfName), 1);

    auto* left = new QVBoxLayout;
    left->addWidget(MakeGroup(
        QStringLiteral("ค่านายหน้าสามตัว"),
        {{kUpper, e(PfPct + 0), kPercent}, {kLower, e(PfPct + 1), kPercent}, {kTod, e(PfPct + 2), kPercent}}));
    left->addWidget(MakeGroup(
        QStringLiteral("ค่านายหน้าสองตัว"),
        {{kUpper, e(PfPct + 3), kPercent}, {kLower, e(PfPct + 4), kPercent}, {kTod, e(PfPct + 5), kPercent}}));
    left->addWidget(MakeGroup(QStringLiteral("ค่านายหน้าเลขวิ่ง"),
                              {{kUpper, e(PfPct + 6), kPercent}, {kLower, e(PfPct + 7), kPercent}}));

    auto* right = new QVBoxLayout;
    right->addWidget(MakeGroup(QStringLiteral("เงินรางวัลสามตัว"),
                               {{kUpper, e(PfPay + 0), {}}, {kLower, e(PfPay + 1), {}}, {kTod, e(PfPay + 2), {}}}));
    right->addWidget(MakeGroup(QStringLiteral("เงินรางวัลสองตัว"),
                               {{kUpper, e(PfPay + 3), {}}, {kLower, e(PfPay + 4), {}}, {kTod, e(PfPay + 5), {}}}));
    right->addWidget(
        MakeGroup(QStringLiteral("เงินรางวัลเลขวิ่ง"), {{kUpper, e(PfPay + 6), {}}, {kLower, e(PfPay + 7), {}}}));

    if (m_kind == PartyKind::Customer) {
        left->addWidget(MakeGroup(QStringLiteral("สองตัวชุดละ/บาท"), {{kUpper, e(PfGtwu), {}}, {kLower, e(PfGtwl), {}}}));
        auto* box = new QGroupBox(this);
        auto* grid = new QGridLayout(box);
        const auto addRow = [&](int row, const QString& pctLabel, int pct, const QString& payLabel, int pay) {
            e(pct)->setMinimumWidth(60);
            e(pay)->setMinimumWidth(60);
            grid->addWidget(new QLabel(pctLabel, box), row, 0);
            grid->addWidget(e(pct), row, 1);
            grid->addWidget(new QLabel(kPercent, box), row, 2);
            grid->addWidget(new QLabel(payLabel, box), row, 3);
            grid->addWidget(e(pay), row, 4);
        };
        addRow(0, QStringLiteral("ค่านายหน้าสี่ตัว"), PfPct + 8, QStringLiteral("เงินรางวัลสี่ตัว"), PfFour);
        addRow(1, QStringLiteral("ค่านายหน้าห้าตัว"), PfPct + 9, QStringLiteral("เงินรางวัลห้าตัว"), PfFive);
        right->addWidget(box);
    }
    left->addStretch();
    right->addStretch();

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // A number field is as wide as the digits it holds, not Qt's usual
    // seventeen characters, so that the two columns fit a 1024-pixel screen;
    // in the boxes' rows it still widens with the dialog.
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    for (int field = PfPct; field < PfCount; ++field) {
        QLineEdit* edit = e(field);
        if (!edit)
            continue;
        const int limit = edit->maxLength() < 32767 ? std::max(edit->maxLength(), 7) : 9;
        const int width = std::max(60, edit->fontMetrics().horizontalAdvance(QString(limit, u'0')) + frame);
        const bool inGrid = field == PfPct + 8 || field == PfPct + 9 || field == PfFour || field == PfFive;
        if (inGrid) {
            edit->setFixedWidth(width);
        } else {
            edit->setMinimumWidth(width);
            edit->setSizePolicy(QSizePolicy::Ignored, edit->sizePolicy().verticalPolicy());
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(columns);
    layout->addLayout(MakeButtonRow());
}

void PartyDialog::UpdateData(bool save)
{
    for (int field = 0; field < PfCount; ++field) {
        QLineEdit* edit = m_fieldEdits[field];
        if (!edit)
            continue;
        if (save)
            m_texts[field] = edit->text();
        else
            SetFieldText(edit, m_texts[field]);
    }
}

void PartyDialog::LoadRecord()
{
    LoadPartyRow(m_kind, *m_pRs, &m_nNumber, &m_texts);
    UpdateData(false);
}

bool PartyDialog::SaveRecord()
{
    UpdateData(true);
    int badField = PfName;
    QString message;
    if (!CheckPartyTexts(m_kind, m_texts, &badField, &message)) {
        AppMessageBox(message, QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
        if (QLineEdit* edit = m_fieldEdits[badField])
            edit->setFocus();
        return false;
    }
    try {
        if (m_nMode == ModeAdd) {
            // Read just before the insert, so a party another machine has
            // added meanwhile does not lend us its number.
            m_nMaxNumber = ReadMaxPartyNumber(m_kind, *g_pConnection);
            const PartyStatement st = PartyInsert(m_kind, m_nMaxNumber + 1, m_texts);
            g_pConnection->Execute(st.sql, st.params);
            m_nMaxNumber += 1;
        } else {
            const PartyStatement st = PartyUpdate(m_kind, theApp.m_nRateSet, m_nNumber, m_texts);
            BeforeUpdate(st);
            g_pConnection->Execute(st.sql, st.params);
        }
    } catch (const DbError& e) {
        if (m_nMode == ModeAdd && e.IsDuplicate()) {
            // Another machine took the number between our read and our insert;
            // the next save reads the highest number again.
            AppMessageBox(QStringLiteral("เลขที่ %1 เพิ่งถูกใช้จากเครื่องอื่น ข้อมูลยังไม่ได้บันทึก\n"
                                         "กรุณากด F2 เพื่อบันทึกอีกครั้ง")
                              .arg(m_nMaxNumber + 1),
                          QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
        } else {
            ShowDbError(e);
        }
        return false;
    }
    return true;
}

bool PartyDialog::DeleteParty(int number)
{
    const QString refusal = PartyDeleteRefusal(m_kind, number, *g_pConnection);
    if (!refusal.isEmpty()) {
        AppMessageBox(refusal, QStringLiteral("คำเตือน"), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    g_pConnection->Execute(PartyDeleteStatement(m_kind, number));
    return true;
}
