// The reversals of the bet-entry dialog: one typed number becomes a series
// of bet lines.
#include "betting/ui/Trans.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/Digit.h"
#include "core/MessageBox.h"
#include "core/ui/LotDigit.h"

#include <QComboBox>
#include <utility>

namespace {
const QString kWarning = QStringLiteral("คำเตือน");

// The current format forced for the length of a loop.
class ForcedFormat {
public:
    ForcedFormat(int& forced, int format) : m_forced(forced), m_before(forced) { m_forced = format; }
    ~ForcedFormat() { m_forced = m_before; }

private:
    int& m_forced;
    int m_before;
};

QString Digit(int i)
{
    return QString(QChar(u'0' + i));
}
}  // namespace

// Stores one number of a series through AddEntry, which reads m_strDigit and the three amount
// fields. Once the series has stopped, the number is only added to m_series.notStored. Saving the
// fields first and putting them back afterwards lets the next number start from the same amounts.
void CTrans::Record(const QString& number)
{
    // After a failure the rest of the series is not tried, only named.
    if (m_series.stopped) {
        m_series.notStored << number;
        return;
    }
    // Each number gets the amounts as they stood before it: what a dividing
    // format or the tod expansion put into the fields is not used again.
    const QString fields[3] = {m_strField1, m_strField2, m_strField3};
    m_strDigit = number;
    AddEntry();
    m_strField1 = fields[0];
    m_strField2 = fields[1];
    m_strField3 = fields[2];
}

// ClearEntry comes first, so that EndEdit finds the fields already empty. FormatForNextLine, the
// hint and the focus then leave the dialog ready for a new line.
void CTrans::Finish()
{
    ClearEntry();
    // The fields are cleared: a loaded line that no number of the series
    // rewrote stays as stored, and the next line is new.
    if (m_bEditing)
        EndEdit();
    // A series ends a line as a commit does.
    FormatForNextLine();
    ShowHint();
    m_editDigit->setFocus();
}

// Moves the amount of the third field into the first when the first holds nothing, then zeroes the
// other two. For example, "", "5", "20" becomes "20", "0", "0". A value in the second field is
// dropped whenever the first is empty.
void CTrans::FieldFix()
{
    if (m_strField1.isEmpty() || m_strField1 == QLatin1String("0"))
        m_strField1 = m_strField3;
    m_strField2 = QStringLiteral("0");
    m_strField3 = QStringLiteral("0");
}

// True when the three fields add up to zero, for example "0", "", "0". The reversals that call
// this then return without a word.
bool CTrans::ZeroTest()
{
    return AmountValue(m_strField1) + AmountValue(m_strField2) + AmountValue(m_strField3) == 0;
}

// Fills upper, lower and tod from the three fields through SplitAmounts. The callers in this file
// use only the out values, never the returned double.
double CTrans::GetTypedAmounts(double& upper, double& lower, double& tod)
{
    return SplitAmounts(upper, lower, tod, m_strField1, m_strField2, m_strField3);
}

// Writes the three amounts into the fields in the order the current format uses. "%0.0f" rounds to
// a whole number, so 12.6 is written as "13". Format 14 leaves the third field as it was. Any
// format not listed, 4 included, takes the upper amount alone.
void CTrans::SetTypedAmounts(double upper, double lower, double tod)
{
    const auto text = [](double v) { return QString::asprintf("%0.0f", v); };
    const QString zero = QStringLiteral("0");
    switch (CurrentFormat()) {
    case 0:
        m_strField1 = text(upper), m_strField2 = text(tod), m_strField3 = text(lower);
        break;
    case 1:
        m_strField1 = text(upper), m_strField2 = text(lower), m_strField3 = text(tod);
        break;
    case 2:
        m_strField1 = text(upper), m_strField2 = text(tod), m_strField3 = zero;
        break;
    case 3:
        m_strField1 = text(upper), m_strField2 = text(lower), m_strField3 = zero;
        break;
    case 5:
        m_strField1 = text(lower), m_strField2 = zero, m_strField3 = zero;
        break;
    case 6:
        m_strField1 = text(tod), m_strField2 = zero, m_strField3 = zero;
        break;
    case 14:
        m_strField1 = text(lower), m_strField2 = text(tod);
        break;
    default:
        m_strField1 = text(upper), m_strField2 = zero, m_strField3 = zero;
        break;
    }
}

// Returns true as soon as a limit check says to stop. A one-digit entry checks each number of its
// NineteenSet, with the fields as typed. A longer entry checks only the tod key of the typed
// number, with the first field alone.
bool CTrans::CheckReverseLimits()
{
    if (m_strDigit.size() == 1) {
        for (const QString& n : NineteenSet(m_strDigit[0]))
            if (CheckNumLimit(n, m_strField1, m_strField2, m_strField3))
                return true;
        return false;
    }
    return CheckNumLimit(BetBook::TodKey(m_strDigit), m_strField1, QStringLiteral("0"), QStringLiteral("0"));
}

// Dispatches on the length of the typed number and always returns 0. Lengths 1 and 4 go to
// Reverse19 and Reverse24, which read the fields again themselves. A length of 3 goes to the
// permutation save. A length of 2 or 5 is recorded here. Any other length only reaches
// PlaceForNextLine.
int CTrans::OnDigitStar()
{
    const Series series(this);
    UpdateData(true);
    // No amount yet: nothing of the series would be stored.
    if (double upper, lower, tod; GetTypedAmounts(upper, lower, tod), StoresNothing({upper, lower, tod})) {
        NothingToStore(m_strDigit);
        return 0;
    }
    if (CheckReverseLimits())
        return 0;
    const QString typed = m_strDigit;
    switch (typed.size()) {
    case 1:
        Reverse19();
        break;
    case 2: {
        // A doubled pair such as "11" reverses to itself, so nothing is recorded and Finish is not
        // called.
        if (typed[0] == typed[1])
            break;
        const QString reversed = QString(typed[1]) + typed[0];
        double upper, lower, tod;
        GetTypedAmounts(upper, lower, tod);
        // With a tod amount, the typed number keeps its own amount and the reversed number takes
        // the tod amount in the same slot. For example, "12" with upper 100 and tod 50 gives "12"
        // at upper 100 and "21" at upper 50. When both upper and lower are set, four lines are
        // stored.
        if (tod > 0) {
            if (upper > 0) {
                SetTypedAmounts(upper, 0, 0);
                Record(typed);
                SetTypedAmounts(tod, 0, 0);
                Record(reversed);
            }
            if (lower > 0) {
                SetTypedAmounts(0, lower, 0);
                Record(typed);
                SetTypedAmounts(0, tod, 0);
                Record(reversed);
            }
        } else {
            Record(typed);
            Record(reversed);
        }
        Finish();
        break;
    }
    case 3: {
        QString copy = typed;
        // AnalyseDoubles works on a copy, so m_strDigit is untouched. 0 repeated digits leads to
        // six arrangements and 1 leads to three. Any other count stores nothing.
        const int doubles = CDigit().AnalyseDoubles(copy);
        if (doubles == 0)
            ReverseSix();
        else if (doubles == 1)
            ReverseThree();
        m_editDigit->setFocus();
        break;
    }
    case 4:
        Reverse24();
        break;
    case 5: {
        // A repeated digit makes some numbers twice: each is bet once.
        QStringList numbers = ThreeOfFive(typed);
        numbers.removeDuplicates();
        for (const QString& n : numbers)
            Record(n);
        // Unlike Finish, this branch does not call ClearEntry or FormatForNextLine. It only clears
        // the number and keeps the amounts for the next entry.
        if (m_bEditing)
            EndEdit();
        m_strDigit.clear();
        UpdateData(false);
        m_editDigit->setFocus();
        break;
    }
    default:
        break;
    }
    // A series that rewrote the loaded line ends it: the operator's place
    // comes back for the next line.
    PlaceForNextLine();
    return 0;
}

// One digit stores its NineteenSet. Two digits store the ten numbers typed+0 through typed+9, for
// example "12" gives "120" to "129". Those are stored under format 6, where SetTypedAmounts puts
// the tod amount in the first field. The loop runs inside its own block so the format is put back
// before Finish.
void CTrans::Reverse19()
{
    const Series series(this);
    UpdateData(true);
    if (CheckReverseLimits() || ZeroTest())
        return;
    const QString typed = m_strDigit;
    if (typed.size() == 1) {
        for (const QString& n : NineteenSet(typed[0]))
            Record(n);
        Finish();
    } else if (typed.size() == 2) {
        FieldFix();
        {
            ForcedFormat forced(m_nForcedFormat, 6);
            for (int i = 0; i <= 9; ++i)
                Record(typed + Digit(i));
        }
        Finish();
    } else {
        AppMessageBox(QStringLiteral("คุณไม่สามารถทำ 19 กลับได้"), kWarning, MB_ICONINFORMATION);
    }
}

// The digit or pair is put after each leading digit from 0 to 9: "5" gives "05" to "95", and "12"
// gives "012" to "912". The pair case runs under format 6, as in Reverse19. Unlike Reverse19, no
// limit check comes first.
void CTrans::ReverseTod10()
{
    const Series series(this);
    UpdateData(true);
    if (ZeroTest())
        return;
    const QString typed = m_strDigit;
    if (typed.size() == 1) {
        for (int i = 0; i <= 9; ++i)
            Record(Digit(i) + typed);
        Finish();
    } else if (typed.size() == 2) {
        FieldFix();
        {
            ForcedFormat forced(m_nForcedFormat, 6);
            for (int i = 0; i <= 9; ++i)
                Record(Digit(i) + typed);
        }
        Finish();
    } else {
        AppMessageBox(QStringLiteral("คุณไม่สามารถกลับตัวเลขเป็นโต๊ด 10 ตัวได้"), kWarning, MB_ICONINFORMATION);
    }
}

// The amount is scaled by payout rates: m_dRates[0] is used as thu, [2] as tht and [3] as twu. One
// digit needs no rate, because "5" gives "50" to "59" with the amounts unchanged.
void CTrans::ReverseTod10Scaled()
{
    const Series series(this);
    UpdateData(true);
    if (ZeroTest())
        return;
    const QString typed = m_strDigit;
    const double thu = m_dRates[0], tht = m_dRates[2], twu = m_dRates[3];
    if ((typed.size() == 2 || typed.size() == 3) && (!m_bRatesRead || thu == 0)) {
        AppMessageBox(QStringLiteral("ยังไม่ได้กำหนดอัตราจ่ายสามตัวบน จึงคำนวณจำนวนเงินไม่ได้\nกรุณากำหนดอัตราจ่ายก่อน"), kWarning,
                      MB_ICONINFORMATION);
        return;
    }
    if (typed.size() == 1) {
        for (int i = 0; i <= 9; ++i)
            Record(typed + Digit(i));
        Finish();
    } else if (typed.size() == 2) {
        FieldFix();
        // For example, an amount of 100 with twu 90 and thu 900 gives "10.00". The two decimals
        // are kept here, unlike SetTypedAmounts.
        m_strField1 = QString::asprintf("%0.2f", AmountValue(m_strField1) * twu / thu);
        {
            ForcedFormat forced(m_nForcedFormat, 0);
            for (int i = 0; i <= 9; ++i)
                Record(Digit(i) + typed);
        }
        Finish();
    } else if (typed.size() == 3) {
        // When both of the first two fields hold an amount, the typed number is first stored with
        // the first amount alone. The second amount then becomes the one that is scaled and spread
        // over the arrangements.
        if (AmountValue(m_strField1) > 0 && AmountValue(m_strField2) > 0) {
            const QString second = m_strField2;
            m_strField2 = m_strField3 = QStringLiteral("0");
            Record(typed);
            m_strField1 = second;
        }
        FieldFix();
        m_strField1 = QString::asprintf("%0.2f", AmountValue(m_strField1) * tht / thu);
        QString copy = typed;
        if (CDigit().AnalyseDoubles(copy) == 0) {
            for (const QString& n : SixArrangements(typed))
                Record(n);
            Finish();
        } else {
            UpdateData(false);
            AppMessageBox(QStringLiteral("คุณไม่สามารถกลับตัวเลขเป็นโต๊ด 10 ตัวได้"), kWarning, MB_ICONINFORMATION);
        }
    }
}

void CTrans::Reverse2()
{
    const Series series(this);
    UpdateData(true);
    if (ZeroTest())
        return;
    const QString typed = m_strDigit;
    if (typed.size() == 2 && typed[0] != typed[1]) {
        Record(typed);
        Record(QString(typed[1]) + typed[0]);
        Finish();
    } else {
        AppMessageBox(QStringLiteral("คุณไม่สามารถทำ 2 กลับได้"), kWarning, MB_ICONINFORMATION);
    }
}

// Returns without a word when the first field is zero. Only four distinct digits are reversed.
// Sorting puts equal digits next to each other, so comparing each digit with the one before it
// finds any repeat.
void CTrans::Reverse24()
{
    const Series series(this);
    UpdateData(true);
    if (AmountValue(m_strField1) == 0)
        return;
    const QString typed = m_strDigit;
    if (typed.size() == 4) {
        m_strField2 = m_strField3 = QStringLiteral("0");
        QString sorted = typed;
        CDigit().SortDigits(sorted);
        bool differ = true;
        for (int i = 1; i < 4; ++i)
            differ = differ && sorted[i] != sorted[i - 1];
        if (differ) {
            // Each of the four positions is dropped in turn, starting from the last. The six
            // arrangements of the three digits left give 24 numbers: "1234" starts with the
            // arrangements of "123".
            for (int p = 3; p >= 0; --p) {
                QString s = typed;
                s.remove(p, 1);
                for (const QString& n : SixArrangements(s))
                    Record(n);
            }
            Finish();
            return;
        }
    }
    UpdateData(false);
    AppMessageBox(QStringLiteral("คุณไม่สามารถทำ 24 กลับได้"), kWarning, MB_ICONINFORMATION);
}

void CTrans::ReverseSix()
{
    SavePermutations();
}

void CTrans::ReverseThree()
{
    SavePermutations();
}

// m_entryEnd is set to Failed first, so every early return leaves it Failed. Each distinct
// permutation is saved directly through SaveEntry rather than through AddEntry.
void CTrans::SavePermutations()
{
    m_entryEnd = EntryEnd::Failed;
    if (CheckReverseLimits())
        return;
    UpdateData(true);
    const QString typed = m_strDigit;
    double upper, lower, tod;
    GetTypedAmounts(upper, lower, tod);
    // In format 6 the first field holds the tod amount, so that value is what the upper slot
    // stores.
    if (CurrentFormat() == 6)
        upper = tod;
    const QString customerText = m_cboCustomer->currentText();
    const QString slipText = QString::number(SlipNumber());
    {
        // Closed betting refuses permutations as it refuses every line, and
        // so does the want of a customer.
        if (!BookWhileOpen() || !CustomerChosen())
            return;
        int stored = 0;
        bool failed = false, nothing = false;
        const Series series(this);
        const QStringList permutations = DistinctPermutations(typed);
        for (const QString& p : permutations) {
            if (m_series.stopped) {
                m_series.notStored << p;
                continue;
            }
            // The typed number keeps its upper amount, and every other permutation takes the tod
            // amount as its upper when a tod amount is set. The lower amount goes to each line,
            // and the tod slot is always 0. For example, "123" with upper 100 and tod 20 stores
            // "123" at 100 and "132" at 20.
            BetAmounts a{upper, lower, 0};
            if (p != typed && tod > 0)
                a.upper = tod;
            if (StoresNothing(a)) {
                nothing = true;
                NothingToStore(p);
                continue;
            }
            // Each permutation is a number of its own for the restrictions.
            if (const NumLimitEntry* limit = DecidingLimit(m_numLimits, p, false)) {
                // A limit of type 1 drops the permutation without asking. Other limits ask, and
                // the default answer is No.
                if (limit->ltyp == 1)
                    continue;
                if (AppMessageBox(QStringLiteral("ตัวเลขนี้ถูกจำกัดไว้ไม่ให้รับครับ\nคุณต้องการป้อนข้อมูลตัวเลขนี้หรือไม่?"), kWarning,
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                    != IDYES)
                    continue;
            }
            // m_nPosition holds the place of this permutation only while SaveEntry runs, then gets
            // its old value back. The place that was used is kept in flag for the line shown.
            const int position = std::exchange(m_nPosition, PlaceToStore(p));
            const int flag = m_nPosition;
            const bool saved = SaveEntry(SelectedCusno(), p, a.upper, a.lower, a.tod);
            m_nPosition = position;
            if (!saved) {
                failed = true;
                NotStored({p});
                continue;
            }
            int cusno;
            const int line = ShowLine(m_bEditing, customerText, cusno, slipText);
            ShowLineAmounts(line, p, a.upper, a.lower, a.tod, flag);
            ++stored;
            LoadedLineRewritten();
        }
        // Nothing stored: the number stays for another try.
        if ((failed || nothing) && stored == 0)
            return;
        // Declined means every permutation was passed over by a limit, with none failing and none
        // empty.
        m_entryEnd = stored ? EntryEnd::Stored : EntryEnd::Declined;
        // Every permutation passed over: the loaded line stays as stored.
        if (m_bEditing)
            EndEdit();
    }
    m_strDigit.clear();
    UpdateData(false);
}
