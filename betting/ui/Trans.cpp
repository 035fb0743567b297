#include "betting/ui/Trans.h"

#include "betting/ui/BettingClosed.h"
#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Digit.h"
#include "core/MessageBox.h"
#include "core/ui/AppNotices.h"
#include "core/ui/ButtonKit.h"
#include "core/ui/ColorStatic.h"
#include "core/ui/DlgItem.h"
#include "core/ui/FrameServices.h"
#include "core/ui/LotDigit.h"
#include "core/ui/WaitCursor.h"
#include "res/CommandIds.h"
#include "res/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const char* const kCaptions[15][3] = {
    {"บน", "โต๊ด", "ล่าง"}, {"บน", "ล่าง", "โต๊ด"}, {"บน", "โต๊ด", ""},  {"บน", "ล่าง", ""},    {"บน", "", ""},
    {"ล่าง", "", ""},      {"โต๊ด", "", ""},      {"เต็งโต๊ด", "", ""}, {"บนล่าง", "", ""},    {"หารสอง", "", ""},
    {"หัวท้าย", "", ""},    {"ลวด", "", ""},      {"สี่คู่", "", ""},     {"โต๊ดหัวท้าย", "", ""}, {"ล่าง", "โต๊ด", ""},
};

const QString kWarning = QStringLiteral("คำเตือน");

QStringList OneDigitPositions()
{
    return {QStringLiteral("0 => ทั่วไป"),   QStringLiteral("1 => หลักหน่วย"), QStringLiteral("2 => หลักสิบ"),
            QStringLiteral("3 => หลักร้อย"), QStringLiteral("4 => หลักพัน"),   QStringLiteral("5 => หลักหมื่น"),
            QStringLiteral("6 => หลักแสน")};
}

QString WholeText(double v)
{
    return QString::asprintf("%0.0f", v);
}

// The totals in the order of the sums that fill them.
const int kTotalIds[11] = {CTrans::IDC_TWO_TOD,    CTrans::IDC_TWO_LOWER,   CTrans::IDC_TWO_UPPER,
                           CTrans::IDC_THREE_TOD,  CTrans::IDC_THREE_LOWER, CTrans::IDC_THREE_UPPER,
                           CTrans::IDC_RUN_LOWER,  CTrans::IDC_RUN_UPPER,   CTrans::IDC_FOUR_TOTAL,
                           CTrans::IDC_FIVE_TOTAL, CTrans::IDC_GRAND_TOTAL};

}  // namespace

CTrans::CTrans(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("บันทึกรายการซื้อ"));
    auto named = [this](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    m_editDigit = new CLotDigit(this);
    m_editField1 = new CLotDigit(this);
    m_editField2 = new CLotDigit(this);
    m_editField3 = new CLotDigit(this);
    named(m_editDigit, IDC_DIGIT);
    named(m_editField1, IDC_FIELD1);
    named(m_editField2, IDC_FIELD2);
    named(m_editField3, IDC_FIELD3);
    m_editDigit->SetDigitsOnly(true);
    m_editDigit->setMaxLength(5);
    for (CLotDigit* e : {m_editField1, m_editField2, m_editField3}) {
        e->setMaxLength(6);
        e->setAlignment(Qt::AlignRight);
    }
    m_stCaption1 = new QLabel(this);
    m_stCaption2 = new QLabel(this);
    m_stCaption3 = new QLabel(this);
    named(m_stCaption1, IDC_CAPTION1);
    named(m_stCaption2, IDC_CAPTION2);
    named(m_stCaption3, IDC_CAPTION3);
    m_btnLayOff = new QToolButton(this);
    m_btnDelete = new QToolButton(this);
    m_btnReload = new QToolButton(this);
    named(m_btnLayOff, IDC_LAY_OFF);
    named(m_btnDelete, IDC_DELETE);
    named(m_btnReload, IDC_RELOAD);
    m_stHint = new QLabel(QStringLiteral("ใช้ลูกศร ขึ้น,ลง เพื่อเปลี่ยนรูปแบบการป้อนข้อมูล"), this);
    m_stHint->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    named(m_stHint, IDC_HINT);
    m_cboCustomer = new QComboBox(this);
    named(m_cboCustomer, IDC_CUSTOMER);
    // A long name widens the drop-down list, not the dialog.
    m_cboCustomer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cboCustomer->setMinimumContentsLength(16);
    m_list = new QTableWidget(this);
    named(m_list, IDC_LIST);
    m_cboPosition = new QComboBox(this);
    named(m_cboPosition, IDC_POSITION);
    m_cboPosition->addItems(OneDigitPositions());
    auto* positionLabel = new QLabel(QStringLiteral("หลัก"), this);
    named(positionLabel, IDC_POSITION_LABEL);
    m_cboSlip = new QComboBox(this);
    m_cboSlip->setEditable(true);
    m_cboSlip->setInsertPolicy(QComboBox::NoInsert);
    m_cboSlip->addItems({QStringLiteral("Auto..."), QStringLiteral("Del..."), QStringLiteral("Insert...")});
    m_cboSlip->setCurrentIndex(-1);
    named(m_cboSlip, IDC_SLIP);
    auto* progress = new QProgressBar(this);
    named(progress, IDC_PROGRESS);
    m_chkRemember = new QCheckBox(QStringLiteral("จำค่าจำนวนเงิน"), this);
    named(m_chkRemember, IDC_REMEMBER);
    m_chkHeng = new QCheckBox(QStringLiteral("เฮงสไตล์"), this);
    named(m_chkHeng, IDC_HENG);
    m_chkHeng->hide();
    m_chkRefresh = new QCheckBox(QStringLiteral("ปรับปรุงยอด"), this);
    named(m_chkRefresh, IDC_REFRESH);
    m_stSlipTotal = new QLabel(this);
    named(m_stSlipTotal, IDC_SLIP_TOTAL);
    for (int i = 0; i < 11; ++i) {
        m_stTotals[i] = new CColorStatic(this);
        named(m_stTotals[i], kTotalIds[i]);
        m_stTotals[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for 9,999,999.99 at a readable size while the dialog still
        // fits a 1024-pixel screen; larger totals are drawn smaller, never cut.
        m_stTotals[i]->setMinimumSize(112, 22);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnLayOff, m_btnDelete, m_btnReload, m_chkRemember,
                                                      m_chkRefresh, m_cboPosition, m_list, m_cboSlip})
        w->setFocusPolicy(w == m_list || w == m_cboSlip || w == m_cboPosition ? Qt::StrongFocus : Qt::ClickFocus);

    // Layout: entry fields on top, slip list below, totals at the side.
    auto* entry = new QGridLayout;
    entry->addWidget(new QLabel(QStringLiteral("ตัวเลข"), this), 0, 0);
    entry->addWidget(m_stCaption1, 0, 1);
    entry->addWidget(m_stCaption2, 0, 2);
    entry->addWidget(m_stCaption3, 0, 3);
    entry->addWidget(m_editDigit, 1, 0);
    entry->addWidget(m_editField1, 1, 1);
    entry->addWidget(m_editField2, 1, 2);
    entry->addWidget(m_editField3, 1, 3);
    entry->addWidget(m_btnLayOff, 0, 4, 2, 1);
    entry->addWidget(m_btnDelete, 0, 5, 2, 1);
    entry->addWidget(m_btnReload, 0, 6, 2, 1);
    auto* slip = new QHBoxLayout;
    slip->addWidget(new QLabel(QStringLiteral("ยี่ปั๊ว"), this));
    slip->addWidget(m_cboCustomer, 2);
    slip->addWidget(new QLabel(QStringLiteral("ใบที่"), this));
    slip->addWidget(m_cboSlip);
    slip->addWidget(positionLabel);
    slip->addWidget(m_cboPosition);
    slip->addWidget(m_chkHeng);
    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("บน"), this), 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("ล่าง"), this), 0, 2);
    totals->addWidget(new QLabel(QStringLiteral("โต๊ด"), this), 0, 3);
    const struct {
        const char* label;
        int ids[3];
    } rows[] = {{"2 ตัว", {IDC_TWO_UPPER, IDC_TWO_LOWER, IDC_TWO_TOD}},
                {"3 ตัว", {IDC_THREE_UPPER, IDC_THREE_LOWER, IDC_THREE_TOD}},
                {"วิ่ง", {IDC_RUN_UPPER, IDC_RUN_LOWER, 0}},
                {"4 ตัว", {IDC_FOUR_TOTAL, 0, 0}},
                {"5 ตัว", {IDC_FIVE_TOTAL, 0, 0}}};
    for (int r = 0; r < 5; ++r) {
        totals->addWidget(new QLabel(QString::fromUtf8(rows[r].label), this), r + 1, 0);
        for (int c = 0; c < 3; ++c)
            if (rows[r].ids[c])
                totals->addWidget(findChild<QWidget*>(QString::number(rows[r].ids[c])), r + 1, c + 1);
    }
    // The longest caption takes two columns, so that the column of row
    // captions stays as narrow as "2 ตัว"; its total gets the other two.
    totals->addWidget(new QLabel(QStringLiteral("ยอดรวมทั้งสิ้น"), this), 6, 0, 1, 2);
    totals->addWidget(findChild<QWidget*>(QString::number(IDC_GRAND_TOTAL)), 6, 2, 1, 2);
    // The two options side by side, which leaves the slip's row room for
    // the digit place of a one-digit number.
    totals->addWidget(m_chkRefresh, 7, 0, 1, 2);
    totals->addWidget(m_chkRemember, 7, 2, 1, 2);
    totals->addWidget(new QLabel(QStringLiteral("รวม"), this), 8, 0);
    totals->addWidget(m_stSlipTotal, 8, 1, 1, 3);
    totals->addWidget(progress, 9, 0, 1, 4);
    auto* left = new QVBoxLayout;
    left->addLayout(entry);
    left->addWidget(m_stHint);
    left->addLayout(slip);
    left->addWidget(m_list, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(totals, 2);
    setTabOrder(m_editDigit, m_editField1);
    setTabOrder(m_editField1, m_editField2);
    setTabOrder(m_editField2, m_editField3);

    connect(m_editDigit, &QLineEdit::textChanged, this, [this] {
        PlaceFollowsNumber();
        ShowHint();
    });
    for (CLotDigit* e : {m_editDigit, m_editField1, m_editField2, m_editField3}) {
        connect(e, &CLotDigit::digitStar, this, [this] { OnDigitStar(); });
        if (e != m_editDigit)
            connect(e, &QLineEdit::textChanged, this, [this, e] { AmountChanged(e); });
    }
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { LoadLineForEdit(); });
    connect(m_btnDelete, &QToolButton::clicked, this, &CTrans::DeleteEntry);
    connect(m_btnLayOff, &QToolButton::clicked, this, &CTrans::OnLayOffButton);
    connect(m_btnReload, &QToolButton::clicked, this, &CTrans::OnReload);
    connect(m_cboSlip, &QComboBox::activated, this, &CTrans::OnSelChangeSlip);
    connect(m_cboSlip->lineEdit(), &QLineEdit::textEdited, this, &CTrans::OnSlipTyped);
    connect(m_cboCustomer, &QComboBox::activated, this, [this] { OnSelChangeCustomer(); });
    connect(m_cboPosition, &QComboBox::activated, this, [this](int place) { m_nPosition = place; });
    connect(m_chkHeng, &QCheckBox::clicked, this, &CTrans::OnHengStyle);
    m_editDigit->installEventFilter(this);
    m_cboCustomer->installEventFilter(this);
    qApp->installEventFilter(this);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CTrans::OnTimer);

    m_bInitOk = OnInitDialog();
}

CTrans::~CTrans()
{
    qApp->removeEventFilter(this);
}

// --- set-up --------------------------------------------------------------------

bool CTrans::OnInitDialog()
{
    ScopedConnection open;
    m_bFmt10 = theApp.ReadIniInt(QStringLiteral("option"), QStringLiteral("FMT10"), 0) == 1;
    m_numLimits.clear();
    setWindowIcon(LoadResIcon(156));
    SetBigFonts();
    const struct {
        QToolButton* button;
        int icon;
        const char* tip;
    } buttons[] = {{m_btnLayOff, 136, "ตัดออกตัว"}, {m_btnDelete, 152, "ลบรายการ"}, {m_btnReload, 199, "ดึงข้อมูลการซื้อ"}};
    for (const auto& b : buttons) {
        SetButtonIcon(b.button, b.icon, QSize(32, 32));
        SetIconAboveText(b.button);
        SetHoverTextColor(b.button, QColor(255, 0, 0));
        b.button->setToolTip(QString::fromUtf8(b.tip));
    }
    m_list->setColumnCount(6);
    m_list->setHorizontalHeaderLabels({QStringLiteral("ยี่ปั๊ว"), QStringLiteral("ตัวเลข"), QStringLiteral("บน"),
                                       QStringLiteral("ล่าง"), QStringLiteral("โต๊ด"), QStringLiteral("#")});
    // The number column holds the longest number whole in any font: its
    // text margins on both sides and the grid line inside the cell.
    const int cellMargins = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) + 1;
    const int numberWidth = std::max(50, m_list->fontMetrics().horizontalAdvance(QStringLiteral("88888")) + cellMargins);
    const int widths[6] = {120, numberWidth, 120, 110, 110, 20};
    for (int c = 0; c < 6; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->setMinimumWidth(560);
    // Tab and Shift+Tab move between the dialog's controls, not the cells.
    m_list->setTabKeyNavigation(false);

    if (!open.IsOpen())
        return false;
    try {
        m_nCustomer = LoadCustomers();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    UpdateData(false);

    const QString option = QStringLiteral("option");
    m_nFormatThree = theApp.ReadIniInt(option, QStringLiteral("three"), 0);
    m_nFormatTwo = theApp.ReadIniInt(option, QStringLiteral("two"), 0);
    m_nFormatOne = theApp.ReadIniInt(option, QStringLiteral("one"), 0);
    m_bHasAuto = theApp.ReadIniInt(option, QStringLiteral("hasauto"), 0);
    m_bHasWarn = theApp.ReadIniInt(option, QStringLiteral("haswarn"), 0);
    m_bPlaySound = theApp.ReadIniInt(option, QStringLiteral("playsound"), 0);
    m_bExpTod = theApp.ReadIniInt(option, QStringLiteral("exptod"), 0);
    m_nMaxDigit = std::clamp(theApp.ReadIniInt(option, QStringLiteral("maxdigit"), 4), 0, 4);
    m_editDigit->setMaxLength(m_nMaxDigit + 1);

    const int h = theApp.ReadIniInt(QStringLiteral("heng"), QStringLiteral("heng"), 1);
    m_chkHeng->setChecked(h == 0);
    m_bHengOff = h != 0 ? 1 : 0;
    ShowHint();

    m_nFormatCount = 0;
    int* defaults[3] = {&m_nFormatOne, &m_nFormatTwo, &m_nFormatThree};
    bool converted[3] = {};
    for (int i = 0; i < 15; ++i) {
        if (theApp.ReadIniInt(option, QStringLiteral("FMT%1").arg(i), 1) == 0)
            continue;
        m_aFormats[m_nFormatCount] = i;
        for (int d = 0; d < 3; ++d)
            if (!converted[d] && *defaults[d] == i) {
                *defaults[d] = m_nFormatCount;
                converted[d] = true;
            }
        ++m_nFormatCount;
    }
    // A stored default that is not offered selects the first offered one.
    for (int d = 0; d < 3; ++d)
        if (!converted[d] && *defaults[d] != -1)
            *defaults[d] = 0;
    ShowFormat();

    try {
        BetBook book(*g_pConnection, theApp.m_strTrandt, theApp.m_strOprno);
        m_nNextSqorder = book.NextSqorder();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return false;
    }

    SetSlipText(QStringLiteral("1"));
    try {
        LoadSlip();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return false;
    }
    m_chkRemember->setChecked(theApp.ReadIniInt(QStringLiteral("Option"), QStringLiteral("Remember"), 0) != 0);
    m_timer->start(5000);
    for (CColorStatic* s : m_stTotals)
        s->SetColors(QColor(0, 0, 0), QColor(0, 238, 0));

    try {
        Recordset rs;
        rs.Open(
            QStringLiteral("SELECT DIGIT,LTYP,AMNT FROM NUMLIMIT WHERE TRANDT=%1 AND LTYP<3").arg(theApp.m_strTrandt),
            g_pConnection);
        // The table holds as many restrictions as the entry keeps in memory.
        while (!rs.IsEOF() && int(m_numLimits.size()) < kNumLimitEntries) {
            m_numLimits.push_back({GetFieldString(rs, 0).trimmed(), GetFieldLong(rs, 1), double(GetFieldFloat(rs, 2))});
            rs.MoveNext();
        }
        rs.Close();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return false;
    }
    try {
        Recordset rs;
        rs.Open(
            QStringLiteral("SELECT THU,THL,THT,TWU,TWL,TWT,RNU,RNL FROM RESWIN WHERE TYP=%1").arg(theApp.m_nRateSet),
            g_pConnection);
        while (!rs.IsEOF()) {
            for (int i = 0; i < 6; ++i)
                m_dRates[i] = GetFieldFloat(rs, i);
            m_dRates[7] = GetFieldFloat(rs, 6);
            m_dRates[6] = GetFieldFloat(rs, 7);
            m_bRatesRead = true;
            rs.MoveNext();
        }
        rs.Close();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    m_editDigit->setFocus();
    return true;
}

void CTrans::SetBigFonts()
{
    m_fontBig = font();
    m_fontBig.setFamily(QStringLiteral("Arial"));
    m_fontBig.setPixelSize(30);
    m_fontBig.setBold(true);
    m_editDigit->setFont(m_fontBig);
    m_editDigit->setTextMargins(0, 0, 5, 0);
    for (QLineEdit* e : {m_editField1, m_editField2, m_editField3}) {
        e->setFont(m_fontBig);
        e->setTextMargins(0, 0, 6, 0);
    }
}

void CTrans::UpdateData(bool save)
{
    if (save) {
        m_strDigit = m_editDigit->text();
        m_strField1 = m_editField1->text();
        m_strField2 = m_editField2->text();
        m_strField3 = m_editField3->text();
        m_nCustomer = m_cboCustomer->currentIndex();
        // A place the combo does not offer (the third pair of a loaded
        // three-digit line) shows no selection and stays as it is.
        if (m_cboPosition->currentIndex() >= 0)
            m_nPosition = m_cboPosition->currentIndex();
    } else {
        if (m_editDigit->text() != m_strDigit)
            m_editDigit->setText(m_strDigit);
        m_editField1->setText(m_strField1.left(m_editField1->maxLength()));
        m_editField2->setText(m_strField2.left(m_editField2->maxLength()));
        m_editField3->setText(m_strField3.left(m_editField3->maxLength()));
        m_cboCustomer->setCurrentIndex(m_nCustomer);
        m_cboPosition->setCurrentIndex(m_nPosition < m_cboPosition->count() ? m_nPosition : -1);
    }
}

// --- formats ---------------------------------------------------------------------

int CTrans::CurrentFormat() const
{
    if (m_nForcedFormat >= 0)
        return m_nForcedFormat;
    if (m_nEditFormat >= 0)
        return m_nEditFormat;
    if (m_nFormatIndex < 0 || m_nFormatCount == 0)
        return 4;
    if (m_nFormatIndex >= m_nFormatCount)
        return m_aFormats[0];
    return m_aFormats[m_nFormatIndex];
}

int CTrans::FormatPosition(int format) const
{
    for (int i = 0; i < m_nFormatCount; ++i)
        if (m_aFormats[i] == format)
            return i;
    return -2;
}

void CTrans::SetFormatPosition(int position)
{
    // The operator's choice ends a format forced by a loaded line.
    m_nEditFormat = -1;
    m_nFormatIndex = position;
}

void CTrans::ShowFormat()
{
    const int n = m_editDigit->text().size();
    QWidget* positionLabel = findChild<QWidget*>(QString::number(IDC_POSITION_LABEL));
    // A loaded line shows the place it is stored at until it is saved.
    const bool placeLoaded = m_nPlaceBeforeLoad >= 0;
    if (n == 1) {
        m_cboPosition->clear();
        m_cboPosition->addItems(OneDigitPositions());
        if (!placeLoaded)
            m_nPosition = 0;
        m_cboPosition->setCurrentIndex(m_nPosition < m_cboPosition->count() ? m_nPosition : -1);
        m_cboPosition->show();
        positionLabel->show();
    } else if (n == 3 && m_bFmt10) {
        m_cboPosition->clear();
        m_cboPosition->addItems({QStringLiteral("0 => เลขท้าย"), QStringLiteral("1 => หัว")});
        // A place of one digit has no item here: the last digits are shown.
        if (!placeLoaded && m_nPosition >= 2)
            m_nPosition = 0;
        m_cboPosition->setCurrentIndex(m_nPosition < 2 ? m_nPosition : -1);
        m_cboPosition->show();
        positionLabel->show();
    } else {
        if (n == 3 && !placeLoaded)
            m_nPosition = 0;
        m_cboPosition->hide();
        positionLabel->hide();
    }
    const int format = CurrentFormat();
    m_stCaption1->setText(QString::fromUtf8(kCaptions[format][0]));
    m_stCaption2->setText(QString::fromUtf8(kCaptions[format][1]));
    m_stCaption3->setText(QString::fromUtf8(kCaptions[format][2]));
    const bool second = format <= 3 || format == 14;
    const bool third = format <= 1;
    // A field that hides with the focus hands it to the last amount field
    // left, where the arrows go on changing the format; left to itself the
    // focus would fall on the customer, whom the next arrow would change.
    QWidget* focus = focusWidget();
    if ((focus == m_editField2 && !second) || (focus == m_editField3 && !third)) {
        QLineEdit* last = second ? m_editField2 : m_editField1;
        last->show();
        FocusField(last);
    }
    m_editField2->setVisible(second);
    m_stCaption2->setVisible(second);
    m_editField3->setVisible(third);
    m_stCaption3->setVisible(third);
    m_editField1->show();
}

void CTrans::ShowHint()
{
    const QString text = m_editDigit->text();
    QString hint;
    // Each hint names the key that does it: F9 (or "*") the nineteen set of
    // one digit, "*" the permutations of three, the arrows the format
    // (F1 to F8 in Heng style, where the arrows do nothing).
    int doubles = -1;
    if (text.size() == 3) {
        QString copy = text;
        doubles = CDigit().AnalyseDoubles(copy);
        m_cboPosition->setCurrentIndex(m_nPosition < m_cboPosition->count() ? m_nPosition : -1);
    }
    if (text.size() == 1)
        hint = QStringLiteral("กดปุ่ม F9 เพื่อกลับตัวเลขเป็นสองตัว จำนวน 19 ชุด");
    else if (doubles == 0)
        hint = QStringLiteral("กดปุ่ม * เพื่อกลับตัวเลขเป็น 6 ชุด");
    else if (doubles == 1)
        hint = QStringLiteral("กดปุ่ม * เพื่อกลับตัวเลขเป็น 3 ชุด");
    else if (!m_bHengOff)
        hint = QStringLiteral("ใช้ปุ่ม F1 ถึง F8 เพื่อเปลี่ยนรูปแบบการป้อนข้อมูล");
    else
        hint = QStringLiteral("ใช้ลูกศร ขึ้น,ลง เพื่อเปลี่ยนรูปแบบการป้อนข้อมูล");
    // While a line is loaded the next save rewrites it: the hint says which,
    // as it is stored, so that it is never taken for a new line.
    if (const int row = m_bEditing && m_editKey ? RowOfKey(*m_editKey) : -1; row >= 0)
        hint = QStringLiteral("กำลังแก้ไขรายการ %1").arg(LineText(row));
    m_stHint->setText(hint);
}

QString CTrans::LineText(int row) const
{
    const char* const kinds[3] = {"บน", "ล่าง", "โต๊ด"};
    QStringList amounts;
    for (int c = 0; c < 3; ++c)
        if (m_list->item(row, c + 2)->text() != QLatin1String("-"))
            amounts << QString::fromUtf8(kinds[c]) + ' ' + m_list->item(row, c + 2)->text();
    QString text = m_list->item(row, 1)->text();
    if (!amounts.isEmpty())
        text += QStringLiteral(" (%1)").arg(amounts.join(' '));
    return text;
}

namespace {
// A stored amount longer than one typed (4999.95) is drawn smaller, so that
// it shows whole in a field sized for six characters.
void FitAmountFont(QLineEdit* edit, const QFont& big)
{
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const QMargins m = edit->textMargins();
    // The edit keeps 2 pixels of its own on each side of the text.
    const int room = edit->width() - 2 * frame - 4 - m.left() - m.right();
    QFont font = big;
    while (font.pixelSize() > 10 && QFontMetrics(font).horizontalAdvance(edit->text()) > room)
        font.setPixelSize(font.pixelSize() - 1);
    if (edit->font() != font)
        edit->setFont(font);
}
}  // namespace

void CTrans::AmountChanged(QLineEdit* edit)
{
    if (edit->text().isEmpty()) {
        edit->setText(QStringLiteral("0"));
        edit->selectAll();
        return;
    }
    FitAmountFont(edit, m_fontBig);
}

void CTrans::PlaceFollowsNumber()
{
    // An empty field keeps the place shown for the next number; the combo
    // shows again at the moments the format is shown.
    const int n = m_editDigit->text().size();
    if (n == 0 || m_cboPosition->isHidden())
        return;
    const int places = n == 1 ? 7 : n == 3 && m_bFmt10 ? 2 : 0;
    if (m_cboPosition->count() == places)
        return;
    m_cboPosition->hide();
    findChild<QWidget*>(QString::number(IDC_POSITION_LABEL))->hide();
}

int CTrans::PlaceToStore(const QString& number) const
{
    const int n = number.size();
    const int places = n == 1 ? 7 : n == 3 && m_bFmt10 ? 2 : 0;
    const int shown = places > 0 && !m_cboPosition->isHidden() && m_cboPosition->count() == places
                          ? m_cboPosition->currentIndex()
                          : -1;
    if (shown >= 0)
        return shown;
    // A loaded line saved with its own number stays at its place, also one
    // the combo does not show for that length.
    if (m_bEditing && m_editKey)
        if (const int row = RowOfKey(*m_editKey); row >= 0 && m_list->item(row, 1)->text() == number)
            return m_list->item(row, 0)->data(RoleFlag).toInt();
    return 0;
}

void CTrans::OnNumberKillFocus()
{
    // In keypad style a format chosen with F1 to F8 holds for the line
    // being typed; the commit brings the first one back (FormatForNextLine).
    if (!m_bHengOff)
        return;
    if (!m_bHasAuto)
        return;
    UpdateData(true);
    const int n = m_strDigit.size();
    if (n == 0)
        return;
    // A loaded line keeps the format its amounts were loaded in until it is
    // saved or given up: another format would store them as other kinds.
    if (!m_bEditing) {
        if (n <= 3 && n != m_nLastLength)
            SetFormatPosition(n == 1 ? m_nFormatOne : n == 2 ? m_nFormatTwo : m_nFormatThree);
        else if (n >= 4)
            SetFormatPosition(-1);
    }
    ShowFormat();
    m_nLastLength = n;
}

void CTrans::ChangeFormat(int step)
{
    if (m_nFormatIndex == -1 || m_nFormatCount == 0)
        return;
    if (m_nFormatIndex == m_nFormatCount - 1 && m_editDigit->text().size() >= 4)
        return;
    int position = std::min(m_nFormatIndex, m_nFormatCount - 1) + step;
    if (position < 0)
        position = m_nFormatCount - 1;
    else if (position >= m_nFormatCount)
        position = 0;
    SetFormatPosition(position);
    ShowFormat();
}

void CTrans::OnFunctionKey(int n)
{
    const int format = theApp.ReadIniInt(QStringLiteral("option"), QStringLiteral("F%1").arg(n), 0);
    if (format == -1) {
        SetFormatPosition(-1);
    } else {
        const int position = FormatPosition(format);
        // A key set to a format that is not offered changes nothing.
        if (position < 0)
            return;
        SetFormatPosition(position);
    }
    ShowFormat();
}

void CTrans::OnHengStyle()
{
    if (m_chkHeng->isChecked()) {
        m_bHengOff = 1;
        SetFormatPosition(0);
        ShowFormat();
        m_bHengOff = 0;
    } else {
        m_bHengOff = 1;
    }
}

// --- keys ---------------------------------------------------------------------------

QList<QLineEdit*> CTrans::VisibleFields() const
{
    QList<QLineEdit*> out;
    for (QLineEdit* e : {static_cast<QLineEdit*>(m_editDigit), static_cast<QLineEdit*>(m_editField1),
                         static_cast<QLineEdit*>(m_editField2), static_cast<QLineEdit*>(m_editField3)})
        if (!e->isHidden())
            out << e;
    return out;
}

void CTrans::FocusField(QLineEdit* edit, bool selectAll)
{
    edit->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        edit->selectAll();
}

void CTrans::NextField(int step)
{
    const QList<QLineEdit*> fields = VisibleFields();
    const int at = fields.indexOf(qobject_cast<QLineEdit*>(focusWidget()));
    if (at < 0) {
        FocusField(m_editDigit);
        return;
    }
    FocusField(fields[(at + step + fields.size()) % fields.size()]);
}

bool CTrans::PreTranslateKey(QKeyEvent* event)
{
    QWidget* focus = focusWidget();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const int key = event->key();
    const bool inCustomer = focus == m_cboCustomer;
    const bool inList = focus == m_list;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (inCustomer) {
            FocusField(m_editDigit);
            return true;
        }
        if (inList) {
            LoadLineForEdit();
            return true;
        }
        const int format = CurrentFormat();
        QLineEdit* last = format <= 1                                    ? m_editField3
                          : (format == 2 || format == 3 || format == 14) ? m_editField2
                                                                         : m_editField1;
        if (focus == last) {
            if (Commit())
                FocusField(m_editDigit);
        } else {
            NextField(1);
        }
        return true;
    }
    case Qt::Key_PageUp:
        if (SlipNumber() < kMaxSlip)
            SetSlipText(QString::number(SlipNumber() + 1));
        return true;
    case Qt::Key_PageDown:
        if (SlipNumber() > 1)
            SetSlipText(QString::number(SlipNumber() - 1));
        return true;
    case Qt::Key_Left:
        NextField(-1);
        return true;
    case Qt::Key_Right:
        NextField(1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!m_bHengOff)
            return true;
        if (inList || inCustomer)
            return false;
        ChangeFormat(key == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Print:
        Reverse2();
        return true;
    case Qt::Key_Plus:
        if (!keypad)
            break;
        if (!m_bHengOff) {
            FocusField(m_editField2);
        } else if (Commit()) {
            FocusField(m_editDigit);
        }
        return true;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
        OnFunctionKey(key - Qt::Key_F1 + 1);
        return true;
    case Qt::Key_F9:
        Reverse19();
        return true;
    case Qt::Key_F10:
        ReverseTod10();
        return true;
    case Qt::Key_F11:
        ReverseTod10Scaled();
        return true;
    case Qt::Key_Period:
        if (keypad)
            break;
        UpdateData(true);
        OnSpreadList();
        return true;
    default:
        break;
    }
    // Characters.
    const QString text = event->text();
    if (text == QLatin1String("/")) {
        m_cboCustomer->setFocus();
        return true;
    }
    if (text == QLatin1String(".") && !m_bHengOff) {
        FocusField(m_editField3);
        return true;
    }
    if (inCustomer && !text.isEmpty() && key != Qt::Key_Escape && key != Qt::Key_Tab) {
        TypeAhead(text[0]);
        return true;
    }
    if (key == Qt::Key_Delete && inList) {
        DeleteEntry();
        return true;
    }
    return false;
}

bool CTrans::eventFilter(QObject* watched, QEvent* event)
{
    // A format of another width lays the amount fields out again: their
    // text is fitted to the room they now have.
    if (event->type() == QEvent::Resize)
        for (CLotDigit* amount : {m_editField1, m_editField2, m_editField3})
            if (watched == amount && !amount->text().isEmpty())
                FitAmountFont(amount, m_fontBig);
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_editDigit)
            OnNumberKillFocus();
        else if (watched == m_cboCustomer)
            m_strTypeAhead.clear();
        // A slip field left empty, or half typed, shows the slip in use.
        else if ((watched == m_cboSlip || watched == m_cboSlip->lineEdit())
                 && m_cboSlip->currentText() != m_strSlipShown)
            SetSlipText(m_strSlipShown);
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Every key of this window comes here first, whatever has the focus;
        // a key is looked at once, where it is delivered.
        if (w && (w == this || (isAncestorOf(w) && w == focusWidget()))) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                // Function keys and the keypad belong to the entry, not to
                // the main window's accelerators.
                if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12)
                    event->accept();
                return false;
            }
            if (PreTranslateKey(key))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CTrans::Commit()
{
    UpdateData(true);
    // Nothing to store: the amounts the current format takes, not the
    // texts a narrower format hides, add up to 0.
    double upper, lower, tod;
    if (SplitAmounts(upper, lower, tod, m_strField1, m_strField2, m_strField3) == 0)
        return true;
    // A loaded number is kept as stored (the import stores 4321 unsorted)
    // unless the operator retyped it.
    if (m_strDigit.size() > 3 && !(m_bEditing && m_strDigit == m_strLoadedDigit))
        AddSortedEntry();
    else
        AddEntry();
    // The loaded line as another computer stored it meanwhile is loaded
    // again, for the operator to correct anew.
    if (m_entryEnd == EntryEnd::Reloaded) {
        if (const int row = m_editKey ? RowOfKey(*m_editKey) : -1; row >= 0) {
            m_list->clearSelection();
            m_list->selectRow(row);
            LoadLineForEdit();
        }
        return false;
    }
    if (m_entryEnd == EntryEnd::Failed) {
        UpdateData(false);
        ShowHint();
        return false;
    }
    // A line the operator declined is not typed again: the loaded line
    // stays as stored and the next line is new.
    if (m_entryEnd == EntryEnd::Declined)
        EndEdit();
    ClearEntry();
    FormatForNextLine();
    ShowHint();
    return true;
}

void CTrans::ClearEntry()
{
    m_strDigit.clear();
    if (!m_chkRemember->isChecked())
        m_strField1 = m_strField2 = m_strField3 = QStringLiteral("0");
    // A remembered amount longer than one typed (a loaded line's) is
    // carried whole: the field takes it until the next line clears it.
    const QString* kept[3] = {&m_strField1, &m_strField2, &m_strField3};
    CLotDigit* fields[3] = {m_editField1, m_editField2, m_editField3};
    for (int c = 0; c < 3; ++c)
        fields[c]->setMaxLength(std::max(6, int(kept[c]->size())));
    UpdateData(false);
}

void CTrans::TypeAhead(QChar c)
{
    if (c == u'\b') {
        m_strTypeAhead.clear();
        m_cboCustomer->setCurrentIndex(0);
        OnSelChangeCustomer();
        return;
    }
    m_strTypeAhead += c;
    const int count = m_cboCustomer->count();
    for (int k = 1; k <= count; ++k) {
        const int i = k % count;
        if (m_cboCustomer->itemText(i).startsWith(m_strTypeAhead, Qt::CaseInsensitive)) {
            m_cboCustomer->hidePopup();
            if (m_cboCustomer->currentIndex() != i) {
                m_cboCustomer->setCurrentIndex(i);
                // The tod ratio and the slip's lines follow the customer, as
                // when it is picked from the list.
                OnSelChangeCustomer();
            }
            return;
        }
    }
    m_strTypeAhead.clear();
}

int CTrans::SlipNumber() const
{
    // The slip last taken, also while the operator clears the field to
    // type another.
    return IntOf(m_strSlipShown);
}

int CTrans::SelectedCusno() const
{
    return m_cboCustomer->itemData(m_nCustomer).isValid() ? m_cboCustomer->itemData(m_nCustomer).toInt() : -1;
}

void CTrans::SetSlipText(const QString& text)
{
    // A loaded line belongs to its slip: any other slip ends its edit and
    // clears it, so that it is never stored there as a new line.
    LeaveLoadedLineFor(SelectedCusno(), IntOf(text));
    m_strSlipShown = text;
    m_cboSlip->setEditText(text);
}

// --- list lines ---------------------------------------------------------------------

BetLineKey CTrans::LineKey(int row) const
{
    const QTableWidgetItem* item = m_list->item(row, 0);
    return {item->data(RoleOprno).toString(), item->data(RoleCusno).toInt(), item->data(RolePoyno).toInt(),
            item->data(RoleSqorder).toInt()};
}

void CTrans::LoadLineForEdit()
{
    const auto selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    int row = selected.first().row();
    for (const auto& index : selected)
        row = std::min(row, index.row());
    m_bEditing = 1;
    m_editKey = LineKey(row);
    const QString customer = m_list->item(row, 0)->text();
    for (int i = 0; i < m_cboCustomer->count(); ++i)
        if (m_cboCustomer->itemText(i).startsWith(customer, Qt::CaseInsensitive)) {
            m_nCustomer = i;
            break;
        }
    m_strDigit = m_list->item(row, 1)->text();
    m_strLoadedDigit = m_strDigit;
    m_nLoadedFlag = m_list->item(row, 0)->data(RoleFlag).toInt();
    SetSlipText(m_list->item(row, 5)->text());
    // The place as stored, not as the combo last showed it: saved unchanged
    // the line stays at its place.
    if (m_nPlaceBeforeLoad < 0)
        m_nPlaceBeforeLoad = m_nPosition;
    m_nPosition = m_list->item(row, 0)->data(RoleFlag).toInt();
    // The amounts as stored, not as listed, so that a line saved unchanged
    // stays what it was.
    const QVariantList amounts = m_list->item(row, 0)->data(RoleAmounts).toList();
    m_dOldUpper = amounts.value(0).toDouble();
    m_dOldLower = amounts.value(1).toDouble();
    m_dOldTod = amounts.value(2).toDouble();
    const QString shown[3] = {AmountText(m_dOldUpper), AmountText(m_dOldLower), AmountText(m_dOldTod)};
    const bool u = m_dOldUpper != 0;
    const bool l = m_dOldLower != 0;
    const bool t = m_dOldTod != 0;
    const QString zero = QStringLiteral("0");
    int format;
    QString f[3];
    if (t && (l || !u)) {
        format = l ? 1 : 6;
        if (l)
            f[0] = u ? shown[0] : zero, f[1] = shown[1], f[2] = shown[2];
        else
            f[0] = shown[2], f[1] = zero, f[2] = zero;
    } else if (u && t) {
        format = 2, f[0] = shown[0], f[1] = shown[2], f[2] = zero;
    } else if (u && l) {
        format = 3, f[0] = shown[0], f[1] = shown[1], f[2] = zero;
    } else if (l) {
        format = 5, f[0] = shown[1], f[1] = zero, f[2] = zero;
    } else if (u) {
        format = 4, f[0] = shown[0], f[1] = zero, f[2] = zero;
    } else {
        format = 1, f[0] = zero, f[1] = zero, f[2] = zero;
    }
    m_strField1 = f[0];
    m_strField2 = f[1];
    m_strField3 = f[2];
    // A stored amount longer than one typed (a halved one with satang) is
    // loaded whole, until the next line.
    CLotDigit* fields[3] = {m_editField1, m_editField2, m_editField3};
    for (int c = 0; c < 3; ++c)
        fields[c]->setMaxLength(std::max(6, int(f[c].size())));
    const int position = FormatPosition(format);
    // The format the line needs is used for this line even when the
    // operator has not offered it.
    if (position >= 0)
        SetFormatPosition(position);
    else
        m_nEditFormat = format;
    UpdateData(false);
    ShowFormat();
    ShowHint();
    FocusField(m_editDigit);
}

int CTrans::ShowLine(int editing, const QString& customerText, int& cusno, const QString& slipText)
{
    cusno = SelectedCusno();
    // The edited line keeps its customer and slip: its row in trans does.
    const int edited = editing && m_editKey ? RowOfKey(*m_editKey) : -1;
    if (edited >= 0)
        return edited;
    BetLineKey key{theApp.m_strOprno, cusno, IntOf(slipText), m_nNextSqorder};
    if (editing && m_editKey) {
        key = *m_editKey;  // no longer listed: shown again at the top
    } else {
        ++m_nNextSqorder;
    }
    m_list->insertRow(0);
    auto* item = new QTableWidgetItem(customerText);
    item->setData(RoleSqorder, key.sqorder);
    item->setData(RoleOprno, key.oprno);
    item->setData(RoleCusno, key.cusno);
    item->setData(RolePoyno, key.poyno);
    m_list->setItem(0, 0, item);
    for (int c = 1; c < 6; ++c)
        m_list->setItem(0, c, new QTableWidgetItem);
    for (int c = 2; c < 5; ++c)
        m_list->item(0, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_list->item(0, 5)->setText(QString::number(key.poyno));
    return 0;
}

void CTrans::UpdateSlipTotal()
{
    // The stored amounts, summed in satang so that no cent is lost.
    qint64 satang = 0;
    for (int row = 0; row < m_list->rowCount(); ++row)
        for (const QVariant& amount : m_list->item(row, 0)->data(RoleAmounts).toList())
            satang += std::llround(amount.toDouble() * 100);
    SetDlgItemMoneyToSatang(this, IDC_SLIP_TOTAL, double(satang) / 100);
}

int CTrans::RowOfKey(const BetLineKey& key) const
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const BetLineKey k = LineKey(row);
        if (k.sqorder == key.sqorder && k.oprno == key.oprno && k.cusno == key.cusno && k.poyno == key.poyno)
            return row;
    }
    return -1;
}

void CTrans::LoadedLineRewritten()
{
    m_bEditing = 0;
    m_editKey.reset();
    ShowHint();
}

void CTrans::LoadedLineChanged(const BetLine& storedNow)
{
    m_entryEnd = EntryEnd::Reloaded;
    const bool moved = storedNow.key.cusno != m_editKey->cusno || storedNow.key.poyno != m_editKey->poyno;
    if (moved) {
        // Moved to another slip (or customer): that slip is shown, with the
        // line in it, its rates and the other lines.
        m_editKey = storedNow.key;
        if (const int customer = m_cboCustomer->findData(storedNow.key.cusno); customer >= 0)
            m_cboCustomer->setCurrentIndex(customer);
        m_nCustomer = m_cboCustomer->currentIndex();
        SetSlipText(QString::number(storedNow.key.poyno));
        OnSelChangeCustomer();
        // Under a customer this list does not hold: not loaded again.
        if (!m_editKey) {
            AppMessageBox(QStringLiteral("เครื่องอื่นแก้ไขรายการนี้ไปก่อนแล้ว ที่แก้ไขไว้จึงยังไม่ได้บันทึก\n"
                                         "กรุณาดึงข้อมูลการซื้อใหม่แล้วตรวจสอบอีกครั้ง"),
                          kWarning, MB_ICONINFORMATION);
            return;
        }
    }
    int row = RowOfKey(*m_editKey);
    if (row < 0) {
        int cusno;
        row = ShowLine(1, m_cboCustomer->currentText(), cusno, QString::number(m_editKey->poyno));
    }
    ShowLineAmounts(row, storedNow.digit, storedNow.amounts.upper, storedNow.amounts.lower, storedNow.amounts.tod,
                    storedNow.flag);
    ShowHint();
    // The place and the slip too, where they are what changed.
    QString now = LineText(row);
    if (storedNow.flag != 0)
        now += QStringLiteral(" ตำแหน่ง %1").arg(storedNow.flag);
    if (moved)
        now += QStringLiteral(" ในใบที่ %1").arg(storedNow.key.poyno);
    AppMessageBox(QStringLiteral("เครื่องอื่นแก้ไขรายการนี้ไปก่อนแล้ว ที่แก้ไขไว้จึงยังไม่ได้บันทึก\n"
                                 "ขณะนี้บันทึกไว้เป็น %1\n"
                                 "กรุณาตรวจสอบแล้วแก้ไขใหม่อีกครั้ง")
                      .arg(now),
                  kWarning, MB_ICONINFORMATION);
}

void CTrans::EndEdit()
{
    m_bEditing = 0;
    m_editKey.reset();
    m_dOldUpper = m_dOldLower = m_dOldTod = 0;
    PlaceForNextLine();
    DropEditFormat();
    ShowHint();
}

void CTrans::LoadedLineDeleted()
{
    EndEdit();
    ClearEntry();
}

void CTrans::PlaceForNextLine()
{
    if (m_bEditing || m_nPlaceBeforeLoad < 0)
        return;
    m_nPosition = m_nPlaceBeforeLoad;
    m_nPlaceBeforeLoad = -1;
    m_cboPosition->setCurrentIndex(m_nPosition < m_cboPosition->count() ? m_nPosition : -1);
}

void CTrans::FormatForNextLine()
{
    // A refused save leaves the edit, and its format, in place.
    if (m_bEditing)
        return;
    PlaceForNextLine();
    bool changed = m_nEditFormat >= 0;
    m_nEditFormat = -1;
    if (!m_bHengOff && m_nFormatIndex != 0) {
        m_nFormatIndex = 0;
        changed = true;
    }
    if (changed)
        ShowFormat();
}

void CTrans::DropEditFormat()
{
    if (m_nEditFormat < 0)
        return;
    m_nEditFormat = -1;
    ShowFormat();
}

bool CTrans::CustomerChosen()
{
    if (m_cboCustomer->itemData(m_nCustomer).isValid())
        return true;
    AppMessageBox(m_cboCustomer->count() == 0 ? QStringLiteral("ยังไม่มียี่ปั๊วในระบบ กรุณาเพิ่มยี่ปั๊วก่อนบันทึกรายการซื้อ")
                                              : QStringLiteral("กรุณาเลือกยี่ปั๊วก่อนบันทึกรายการซื้อ"),
                  kWarning, MB_ICONEXCLAMATION);
    return false;
}

void CTrans::ShowLineAmounts(int line, const QString& number, double upper, double lower, double tod, int flag)
{
    // The line shows and keeps the amounts as they are stored: to the satang.
    const double stored[3] = {BetBook::Cents(upper), BetBook::Cents(lower), BetBook::Cents(tod)};
    m_list->item(line, 1)->setText(number);
    for (int c = 0; c < 3; ++c)
        m_list->item(line, c + 2)->setText(stored[c] == 0 ? QStringLiteral("-") : AmountText(stored[c]));
    m_list->item(line, 0)->setData(RoleAmounts, QVariantList{stored[0], stored[1], stored[2]});
    m_list->item(line, 0)->setData(RoleFlag, flag);
    UpdateSlipTotal();
}

// --- recording -------------------------------------------------------------------------

namespace {
// A save may wait for another computer, the screen standing still: the wait
// cursor from its first moment; the note that Book's waiting call puts in
// the hint line and the caption leaves with the save, before any box.
template <typename Save>
auto WhileSaving(QWidget* dialog, QLabel* hint, Save&& save)
{
    const WaitCursor busy;
    const QString title = dialog->windowTitle(), text = hint->text();
    const auto back = qScopeGuard([&] {
        if (dialog->windowTitle() != title) {
            hint->setText(text);
            dialog->setWindowTitle(title);
        }
    });
    return save();
}

// Why a save stands still, once it has waited past a second.
constexpr qint64 kWaitNoteAfterMs = 1000;
QString WaitingNote(const DbError& last)
{
    // Short enough for the hint line in every font; the refusal, if it
    // comes, names the work.
    if (last.AreTablesHeld())
        return QStringLiteral("เครื่องอื่นกำลังประมวลผลยอดรวมของงวดนี้อยู่ กรุณารอสักครู่…");
    return QStringLiteral("เครื่องอื่นกำลังบันทึกยอดรวมของงวดนี้อยู่ กรุณารอสักครู่…");
}
}  // namespace

bool CTrans::ShowBookError(const DbError& e)
{
    if (!e.IsConflict() && !e.IsDuplicate())
        DropBook();
    if (e.IsOutcomeUnknown()) {
        m_bReloadPending = m_bUnknownJustNow = true;
        // Once the box is read and the entry has ended.
        QTimer::singleShot(0, this, [this] { ReloadStoredAndShow(); });
    }
    // Told with the numbers it left unstored, when the series ends.
    if (m_series.depth > 0) {
        m_series.stopped = true;
        if (!m_series.error)
            m_series.error = e;
        return false;
    }
    ShowDatabaseError(e, MB_ICONINFORMATION);
    return false;
}

void CTrans::NotStored(const QStringList& numbers)
{
    if (m_series.depth == 0)
        return;
    m_series.stopped = true;
    m_series.notStored += numbers;
}

void CTrans::EndSeries()
{
    if (--m_series.depth > 0)
        return;
    const SeriesState ended = std::exchange(m_series, SeriesState());
    if (!ended.stopped)
        return;
    QString text;
    if (!ended.notStored.isEmpty())
        text = QStringLiteral("บันทึกได้ไม่ครบ ตัวเลขต่อไปนี้ยังไม่ได้บันทึก:\n%1\nกรุณาป้อนตัวเลขเหล่านี้ใหม่อีกครั้ง")
                   .arg(ended.notStored.join(QStringLiteral(", ")));
    if (ended.error)
        // The caption is ours: the engine's (in English) names no cause.
        ShowDatabaseError(DbError(text.isEmpty() ? ended.error->Description()
                                                 : text + QStringLiteral("\n\n") + ended.error->Description(),
                                  QStringLiteral("บันทึกไม่สำเร็จ"), ended.error->Why()),
                          MB_ICONINFORMATION);
    else if (!text.isEmpty())
        AppMessageBox(text, kWarning, MB_ICONINFORMATION);
}

bool CTrans::StoresNothing(const BetAmounts& amounts)
{
    return BetBook::Cents(amounts.upper) + BetBook::Cents(amounts.lower) + BetBook::Cents(amounts.tod) == 0;
}

void CTrans::NothingToStore(const QString& number)
{
    m_zeroNumbers << number;
    TellNothingStored();
}

void CTrans::TellNothingStored()
{
    if (m_series.depth > 0 || m_zeroNumbers.isEmpty())
        return;
    const QStringList numbers = std::exchange(m_zeroNumbers, QStringList());
    AppMessageBox(numbers.size() == 1
                      ? QStringLiteral("ไม่ได้บันทึก %1 เพราะจำนวนเงินเป็น 0 เมื่อปัดเป็นสตางค์\n"
                                       "กรุณาป้อนจำนวนเงินอย่างน้อย 0.01 บาท")
                            .arg(numbers.first())
                      : QStringLiteral("ไม่ได้บันทึกตัวเลขต่อไปนี้ เพราะจำนวนเงินเป็น 0 เมื่อปัดเป็นสตางค์:\n%1\n"
                                       "กรุณาป้อนจำนวนเงินอย่างน้อย 0.01 บาท")
                            .arg(numbers.join(QStringLiteral(", "))),
                  kWarning, MB_ICONINFORMATION);
}

BetBook* CTrans::Book()
{
    if (m_pBook)
        return m_pBook.get();
    auto connection = std::make_unique<Connection>();
    try {
        connection->Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
        return nullptr;
    }
    m_pBookConnection = std::move(connection);
    m_pBook = std::make_unique<BetBook>(*m_pBookConnection, theApp.m_strTrandt, theApp.m_strOprno);
    m_pBook->SetWaiting([this](const DbError& last, qint64 waitedMs) { NoteWaiting(last, waitedMs); });
    return m_pBook.get();
}

void CTrans::NoteWaiting(const DbError& last, qint64 waitedMs)
{
    if (waitedMs < kWaitNoteAfterMs)
        return;
    const QString note = WaitingNote(last);
    if (m_stHint->text() == note)
        return;
    // The UI thread is inside the save: the note is painted at once.
    m_stHint->setText(note);
    setWindowTitle(QStringLiteral("บันทึกรายการซื้อ - ") + note);
    m_stHint->repaint();
}

void CTrans::Saving(BetBook& book, const std::function<void()>& save)
{
    if (&book != m_pBook.get())
        book.SetWaiting([this](const DbError& last, qint64 waitedMs) { NoteWaiting(last, waitedMs); });
    WhileSaving(this, m_stHint, save);
}

BetBook* CTrans::BookWhileOpen()
{
    BetBook* book = Book();
    if (!book)
        return nullptr;
    try {
        if (!RefuseWhileBettingClosed(*m_pBookConnection, theApp.m_strTrandt))
            return book;
    } catch (const DbError& e) {
        ShowBookError(e);
    }
    return nullptr;
}

void CTrans::DropBook()
{
    m_pBook.reset();
    m_pBookConnection.reset();
}

CTrans::Reload CTrans::ReloadStored()
{
    if (!m_bReloadPending)
        return Reload::Reloaded;
    // On a connection of its own, to the database the save went to: the
    // fall-back of a command's open would read another one. Quiet while the
    // database does not answer; the save told why.
    try {
        Connection connection;
        connection.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
        LoadSlip(&connection);
        m_nNextSqorder = std::max(m_nNextSqorder,
                                  BetBook(connection, theApp.m_strTrandt, theApp.m_strOprno).NextSqorder());
    } catch (const DbError&) {
        return Reload::NotAnswering;
    }
    m_bReloadPending = false;
    const std::optional<UnknownEntry> unknown = std::exchange(m_unknownEntry, std::nullopt);
    if (!unknown || RowOfKey(unknown->key) < 0)
        return Reload::Reloaded;
    UpdateData(true);
    const bool same = m_strDigit == unknown->digit && m_strField1 == unknown->field1
                      && m_strField2 == unknown->field2 && m_strField3 == unknown->field3;
    return same ? Reload::SameLineStored : Reload::Reloaded;
}

void CTrans::ReloadStoredAndShow()
{
    // Found stored: the entry ends as a stored one does.
    if (ReloadStored() != Reload::SameLineStored)
        return;
    ClearEntry();
    FormatForNextLine();
    ShowHint();
    FocusField(m_editDigit);
}

double CTrans::SplitAmounts(double& upper, double& lower, double& tod, const QString& f1, const QString& f2,
                            const QString& f3)
{
    BetAmounts a;
    const double sum = ::SplitAmounts(CurrentFormat(), f1, f2, f3, a);
    upper = a.upper;
    lower = a.lower;
    tod = a.tod;
    return sum;
}

bool CTrans::CheckNumLimit(const QString& number, const QString& f1, const QString& f2, const QString& f3)
{
    double upper, lower, tod;
    SplitAmounts(upper, lower, tod, f1, f2, f3);
    return LimitRefuses(number, tod > 0);
}

bool CTrans::LimitRefuses(const QString& number, bool withTod)
{
    const NumLimitEntry* limit = DecidingLimit(m_numLimits, number, withTod);
    if (!limit)
        return false;
    if (limit->ltyp == 1)
        return true;
    if (AppMessageBox(QStringLiteral("ตัวเลขนี้ถูกจำกัดไว้ไม่ให้รับครับ\nคุณต้องการป้อนข้อมูลตัวเลขนี้หรือไม่?"), kWarning,
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES)
        return false;
    m_entryEnd = EntryEnd::Declined;
    return true;
}

void CTrans::AddSortedEntry()
{
    CDigit().SortDigits(m_strDigit);
    AddEntry();
}

void CTrans::AddEntry()
{
    // Until it is stored or declined, an entry has failed: what was typed is
    // given back, whatever the tod expansion or a dividing format put in.
    m_entryEnd = EntryEnd::Failed;
    const QString typed[3] = {m_strField1, m_strField2, m_strField3};
    const auto giveBackTyped = [&] {
        if (m_entryEnd != EntryEnd::Failed)
            return;
        m_strField1 = typed[0];
        m_strField2 = typed[1];
        m_strField3 = typed[2];
    };
    // What is stored shows before the line goes in; the line that was not
    // known to be stored and is, typed again as it was, is not stored twice.
    if (m_bReloadPending && ReloadStored() == Reload::SameLineStored) {
        m_entryEnd = EntryEnd::Stored;
        return;
    }
    m_bUnknownJustNow = false;
    BetBook* book = BookWhileOpen();
    if (!book) {
        NotStored({m_strDigit});
        return;
    }
    if (m_strDigit.isEmpty()) {
        m_entryEnd = EntryEnd::Declined;
        return;
    }
    if (!CustomerChosen())
        return;
    const int format = CurrentFormat();
    const EntryPlan plan =
        PlanEntry(format, m_strDigit, m_strField1, m_strField2, m_strField3, PlaceToStore(m_strDigit));
    // Amounts that come to 0 at the satang store nothing, before any question.
    if (std::any_of(plan.rows.cbegin(), plan.rows.cend(),
                    [](const EntryRow& row) { return StoresNothing(row.amounts); })) {
        NothingToStore(m_strDigit);
        return;
    }
    if (CheckNumLimit(m_strDigit, m_strField1, m_strField2, m_strField3))
        return;
    const QString customerText = m_cboCustomer->currentText();
    const QString slipText = QString::number(SlipNumber());
    if (m_bExpTod && m_strDigit.size() == 3 && plan.todField) {
        QString& field = plan.todField == 1 ? m_strField1 : plan.todField == 2 ? m_strField2 : m_strField3;
        if (field != QLatin1String("0")) {
            ExpandTod(field);
            giveBackTyped();
            return;
        }
    }
    if (plan.nothing)
        return;
    if (plan.todQuestion && m_bHasWarn
        && AppMessageBox(QStringLiteral("คุณต้องการทำสองตัวโต๊ดหรือเปล่า"), QStringLiteral("ยืนยัน"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES) {
        m_entryEnd = EntryEnd::Declined;
        return;
    }
    m_strField1 = plan.field1;
    const int position = m_nPosition;
    int stored = 0;
    std::optional<Series> rows;
    if (plan.rows.size() > 1)
        rows.emplace(this);
    for (const EntryRow& row : plan.rows) {
        m_nPosition = row.flag;
        if (!SaveEntry(SelectedCusno(), row.digit, row.amounts.upper, row.amounts.lower, row.amounts.tod)) {
            QStringList left;
            for (size_t i = size_t(stored); i < plan.rows.size(); ++i)
                left << (plan.rows[i].flag == 0
                             ? plan.rows[i].digit
                             : QStringLiteral("%1 (ตำแหน่ง %2)").arg(plan.rows[i].digit).arg(plan.rows[i].flag));
            NotStored(left);
            break;
        }
        int cusno;
        const int line = ShowLine(m_bEditing, customerText, cusno, slipText);
        ShowLineAmounts(line, row.digit, row.amounts.upper, row.amounts.lower, row.amounts.tod, row.flag);
        ++stored;
        LoadedLineRewritten();
    }
    m_nPosition = position;
    if (std::exchange(m_bUnknownJustNow, false) && stored == 0 && !(m_bEditing && m_editKey))
        m_unknownEntry = UnknownEntry{{theApp.m_strOprno, SelectedCusno(), SlipNumber(), m_nNextSqorder},
                                      m_strDigit,
                                      typed[0],
                                      typed[1],
                                      typed[2]};
    // Rows already stored are listed; only an entry of which nothing was
    // stored is kept for another try, so that no row is stored twice.
    if (stored == 0) {
        giveBackTyped();
        return;
    }
    m_entryEnd = EntryEnd::Stored;
}

bool CTrans::SaveEntry(int cusno, const QString& number, double upper, double lower, double tod)
{
    BetBook* book = Book();
    if (!book)
        return false;
    try {
        if (m_bEditing && m_editKey) {
            // Stored only while the line is still as it was loaded.
            const BetLine loaded{*m_editKey, m_strLoadedDigit, {m_dOldUpper, m_dOldLower, m_dOldTod}, m_nLoadedFlag};
            BetLine storedNow;
            const BetBook::Correction end = WhileSaving(this, m_stHint, [&] {
                return book->Update({*m_editKey, number, {upper, lower, tod}, m_nPosition}, loaded, storedNow);
            });
            if (end == BetBook::Correction::ChangedMeanwhile) {
                LoadedLineChanged(storedNow);
                return false;
            }
            if (end == BetBook::Correction::Gone) {
                // The line is gone: it leaves the list and the slip total,
                // and what was typed stays, in its format, to be stored as
                // a new line.
                if (const int row = RowOfKey(*m_editKey); row >= 0)
                    m_list->removeRow(row);
                UpdateSlipTotal();
                m_bEditing = 0;
                m_editKey.reset();
                m_dOldUpper = m_dOldLower = m_dOldTod = 0;
                ShowHint();
                AppMessageBox(QStringLiteral("ไม่พบรายการนี้ในฐานข้อมูลแล้ว กรุณาดึงข้อมูลการซื้อใหม่"), kWarning,
                              MB_ICONINFORMATION);
                return false;
            }
        } else {
            // The line is listed under the number it was stored under.
            m_nNextSqorder = WhileSaving(this, m_stHint, [&] {
                return book->AddNumbered({{theApp.m_strOprno, cusno, SlipNumber(), m_nNextSqorder},
                                          number,
                                          {upper, lower, tod},
                                          m_nPosition});
            });
        }
    } catch (const DbError& e) {
        return ShowBookError(e);
    }
    m_dOldUpper = m_dOldLower = m_dOldTod = 0;
    if (m_bPlaySound)
        QApplication::beep();
    return true;
}

bool CTrans::SaveEntryInt(int cusno, int poyno, const QString& number, int upper, int lower, int tod)
{
    BetBook* book = Book();
    if (!book)
        return false;
    try {
        m_nNextSqorder = WhileSaving(this, m_stHint, [&] {
            return book->AddNumbered({{theApp.m_strOprno, cusno, poyno, m_nNextSqorder},
                                      number,
                                      {double(upper), double(lower), double(tod)},
                                      0},
                                     true);
        });
    } catch (const DbError& e) {
        return ShowBookError(e);
    }
    return true;
}

void CTrans::ExpandTod(QString& todField)
{
    // Without both three-digit rates of the customer there is no ratio, and
    // the expansion would store amounts nobody typed: refuse the entry.
    if (m_dTodRatio <= 0) {
        QStringList missing;
        if (m_dCustomerThu <= 0)
            missing << QStringLiteral("สามตัวบน");
        if (m_dCustomerTht <= 0)
            missing << QStringLiteral("สามตัวโต๊ด");
        if (missing.isEmpty())
            missing << QStringLiteral("สามตัวบน") << QStringLiteral("สามตัวโต๊ด");
        AppMessageBox(QStringLiteral("ยี่ปั๊วรายนี้ยังไม่ได้กำหนดอัตราจ่าย%1 จึงแปลงโต๊ดสามตัวเป็นเลขตรงไม่ได้\n"
                                     "ไม่ได้บันทึกรายการนี้ กรุณากำหนดอัตราจ่ายของยี่ปั๊วก่อน")
                          .arg(missing.join(QStringLiteral(" และ "))),
                      kWarning, MB_ICONEXCLAMATION);
        return;
    }
    const double s = std::ceil(AmountValue(todField) * m_dTodRatio);
    todField = WholeText(s);
    if (CurrentFormat() == 6)
        m_strField1 = WholeText(AmountValue(m_strField1));
    else
        m_strField1 = WholeText(AmountValue(m_strField1) + s);
    UpdateData(false);
    SavePermutations();
}

void CTrans::DeleteEntry()
{
    UpdateData(true);
    BetBook* book = BookWhileOpen();
    if (!book)
        return;
    QList<int> rows;
    for (const auto& index : m_list->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<int> removed;
    for (int row : rows) {
        try {
            // A line already gone from trans leaves the list too; its
            // totals went with it.
            WhileSaving(this, m_stHint, [&] { book->Remove(LineKey(row)); });
            removed << row;
        } catch (const DbError& e) {
            ShowDatabaseError(e, MB_ICONINFORMATION);
        }
    }
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        const bool loaded = m_bEditing && m_editKey && RowOfKey(*m_editKey) == *it;
        m_list->removeRow(*it);
        if (loaded)
            LoadedLineDeleted();
    }
    UpdateSlipTotal();
}

int CTrans::RefreshTotals(CTrans* dialog)
{
    // In satang, read from each sum as the engine gives it: a sum carried
    // in single precision shows baht nobody bet (16,777,217 reads
    // 16,777,216).
    qint64 v[11] = {};  // the statics' order
    qint64 grand = 0;
    const auto satang = [](double amount) { return qint64(std::llround(amount * 100)); };
    const QString sql = QStringLiteral(
                            "SELECT SUM(trans.amnt1),SUM(trans.amnt2),SUM(trans.amnt3),Len(digit) FROM trans "
                            "where trandt = %1 GROUP BY trandt,Len(digit) order by Len(digit) desc")
                            .arg(theApp.m_strTrandt);
    try {
        // A connection of its own: the global one may be in use by a dialog
        // opened from this one.
        Connection connection;
        connection.Open(theApp.m_strConnection, theApp.DatabaseUser(), theApp.DatabasePassword());
        Recordset rs;
        rs.Open(sql, &connection);
        while (!rs.IsEOF()) {
            const int length = GetFieldLong(rs, 3);
            const qint64 u = satang(GetFieldDouble(rs, 0)), l = satang(GetFieldDouble(rs, 1)),
                         t = satang(GetFieldDouble(rs, 2));
            switch (length) {
            case 1:
                v[7] = u, v[6] = l, grand += u + l;
                break;
            case 2:
                v[2] = u, v[1] = l, v[0] = t, grand += u + l + t;
                break;
            case 3:
                v[5] = u, v[4] = l, v[3] = t, grand += u + l + t;
                break;
            case 4:
                v[8] = u, grand += u;
                break;
            case 5:
                v[9] = u, grand += u;
                break;
            default:
                break;
            }
            rs.MoveNext();
        }
        rs.Close();
    } catch (const DbError& e) {
        ShowDatabaseError(e, MB_OK);
    }
    v[10] = grand;
    for (int i = 0; i < 11; ++i)
        SetDlgItemMoneyToSatang(dialog, kTotalIds[i], double(v[i]) / 100);
    return 0;
}

void CTrans::OnTimer()
{
    ReloadStoredAndShow();
    if (m_chkRefresh->isChecked())
        RefreshTotals(this);
}

// --- closing ----------------------------------------------------------------------------

void CTrans::OnLayOffButton()
{
    if (FrameServices* frame = FindFrame(this))
        frame->RunCommand(ID_LAYOFF);
}

void CTrans::OnClose()
{
    if (m_chkHeng->isVisible())
        theApp.WriteIniInt(QStringLiteral("heng"), QStringLiteral("heng"), m_chkHeng->isChecked() ? 0 : 1);
    const QVariant data = m_cboCustomer->currentData();
    theApp.WriteIniInt(QStringLiteral("option"), QStringLiteral("ooo"), data.isValid() ? data.toInt() : -1);
}

void CTrans::OnCancel()
{
    m_timer->stop();
    theApp.WriteIniInt(QStringLiteral("Option"), QStringLiteral("Remember"), m_chkRemember->isChecked() ? 1 : 0);
    theApp.WriteIniInt(QStringLiteral("Option"), QStringLiteral("lastcust"), m_cboCustomer->currentIndex());
    done(QDialog::Rejected);
}

void CTrans::closeEvent(QCloseEvent* event)
{
    OnClose();
    QDialog::closeEvent(event);
}

void CTrans::reject()
{
    OnCancel();
}
