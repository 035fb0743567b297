#pragma once
// The bet-slip entry dialog: the operator picks customer and slip, types a
// number and its amounts in the current entry format and commits with
// Enter; the lines go to trans and the number totals through BetBook.
#include "betting/BetBook.h"
#include "betting/EntryRows.h"

#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CColorStatic;
class CLotDigit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;

constexpr int WM_SETSLIPNUMBER = 2026;

class CTrans : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_DIGIT = 1001,
        IDC_FIELD1 = 1002,
        IDC_FIELD2 = 1003,
        IDC_CAPTION1 = 1004,
        IDC_CAPTION2 = 1005,
        IDC_LAY_OFF = 1006,
        IDC_DELETE = 1007,
        IDC_CAPTION3 = 1008,
        IDC_FIELD3 = 1009,
        IDC_HINT = 1011,
        IDC_CUSTOMER = 1012,
        IDC_LIST = 1013,
        IDC_POSITION = 1014,
        IDC_SLIP = 1015,
        IDC_POSITION_LABEL = 1048,
        IDC_RELOAD = 1085,
        IDC_PROGRESS = 1086,
        IDC_REMEMBER = 1092,
        IDC_HENG = 1094,
        IDC_GRAND_TOTAL = 1119,
        IDC_TWO_UPPER = 1120,
        IDC_SLIP_TOTAL = 1121,
        IDC_TWO_LOWER = 1122,
        IDC_TWO_TOD = 1124,
        IDC_THREE_UPPER = 1125,
        IDC_THREE_LOWER = 1126,
        IDC_THREE_TOD = 1127,
        IDC_RUN_UPPER = 1128,
        IDC_FOUR_TOTAL = 1129,
        IDC_FIVE_TOTAL = 1130,
        IDC_RUN_LOWER = 1131,
        IDC_REFRESH = 1148
    };

    explicit CTrans(QWidget* parent = nullptr);
    ~CTrans() override;

    // The highest slip number the entry takes: five digits, far inside the
    // poyno column of both engines, with room for "Insert..." to move the
    // slips after it one number up.
    static constexpr int kMaxSlip = 99999;

    // --- members shared by the entry, recording, reversals and slips -----
    double m_dTodRatio = 0;
    // The selected customer's three-digit upper and tod rates the ratio
    // comes from, to name the one missing when it is 0.
    double m_dCustomerThu = 0, m_dCustomerTht = 0;
    std::vector<NumLimitEntry> m_numLimits;
    QCheckBox* m_chkRefresh = nullptr;   // IDC_REFRESH
    CColorStatic* m_stTotals[11] = {};   // kTotalIds order
    QCheckBox* m_chkRemember = nullptr;  // IDC_REMEMBER
    QLabel* m_stCaption3 = nullptr;      // IDC_CAPTION3
    QTableWidget* m_list = nullptr;      // IDC_LIST
    QComboBox* m_cboCustomer = nullptr;  // IDC_CUSTOMER
    QLabel* m_stCaption2 = nullptr;      // IDC_CAPTION2
    QLabel* m_stCaption1 = nullptr;      // IDC_CAPTION1
    QString m_strDigit;
    QString m_strField1 = QStringLiteral("0");
    QString m_strField2 = QStringLiteral("0");
    int m_nCustomer = 0;
    QString m_strField3 = QStringLiteral("0");
    int m_nPosition = 0;
    QToolButton* m_btnLayOff = nullptr;  // IDC_LAY_OFF
    QToolButton* m_btnDelete = nullptr;  // IDC_DELETE
    QToolButton* m_btnReload = nullptr;  // IDC_RELOAD
    int m_bHengOff = 1;
    double m_dRates[8] = {};  // thu thl tht twu twl twt rnl rnu
    bool m_bRatesRead = false;
    QFont m_fontBig;
    int m_nFormatIndex = 0;
    int m_nFormatOne = 0, m_nFormatTwo = 0, m_nFormatThree = 0;
    int m_nLastLength = 0;
    int m_bEditing = 0;
    double m_dOldUpper = 0, m_dOldLower = 0, m_dOldTod = 0;
    // The number and the digit place of the line loaded for editing, as stored.
    QString m_strLoadedDigit;
    int m_nLoadedFlag = 0;
    int m_nNextSqorder = 0;
    int m_nMaxDigit = 4;
    int m_bHasAuto = 0, m_bHasWarn = 0, m_bPlaySound = 0, m_bExpTod = 0;
    int m_aFormats[15] = {};
    int m_nFormatCount = 0;
    int m_bFmt10 = 0;
    QString m_strTypeAhead;

    CLotDigit* m_editDigit = nullptr;    // IDC_DIGIT
    CLotDigit* m_editField1 = nullptr;   // IDC_FIELD1
    CLotDigit* m_editField2 = nullptr;   // IDC_FIELD2
    CLotDigit* m_editField3 = nullptr;   // IDC_FIELD3
    QComboBox* m_cboPosition = nullptr;  // IDC_POSITION
    QComboBox* m_cboSlip = nullptr;      // IDC_SLIP
    QLabel* m_stHint = nullptr;          // IDC_HINT
    QLabel* m_stSlipTotal = nullptr;     // IDC_SLIP_TOTAL
    QCheckBox* m_chkHeng = nullptr;      // IDC_HENG

    // --- window (set-up, formats, keys) ------------------------------------
    bool OnInitDialog();
    void UpdateData(bool save);
    int CurrentFormat() const;
    void ShowFormat();
    void ShowHint();
    void ClearEntry();
    // False when the entry failed and stays in the fields (and a loaded
    // line stays loaded), so that the next Enter saves it again.
    bool Commit();
    void OnNumberKillFocus();
    void ChangeFormat(int step);
    void OnFunctionKey(int n);
    void OnHengStyle();
    void LoadLineForEdit();
    int ShowLine(int editing, const QString& customerText, int& cusno, const QString& slipText);
    void SetBigFonts();
    void OnLayOffButton();
    void OnTimer();
    void OnClose();
    void OnCancel();
    int SlipNumber() const;
    static int IntOf(const QString& text);
    // The slip a text names, a whole number from 1 to kMaxSlip, or 0.
    static int SlipOf(const QString& text);
    // Tells the operator which slips the entry takes; the field shows the
    // last slip again.
    void RefuseSlip(const QString& why);
    // The operator's editing of the slip field: a slip the entry takes
    // becomes the slip, other text is refused.
    void OnSlipTyped(const QString& text);
    // A loaded line of another customer or slip than the one now chosen is
    // given up, and its fields cleared: it is never stored again there.
    void LeaveLoadedLineFor(int cusno, int slip);
    // The digit place stored with a number: the place shown for it, 0 where
    // the number's length has none, and a loaded line's own place while it
    // keeps its number.
    int PlaceToStore(const QString& number) const;
    // The place combo hides as soon as the number typed has no place.
    void PlaceFollowsNumber();
    // Nothing is stored for numbers whose amounts come to 0 at the satang:
    // the operator is told, once for a series.
    void NothingToStore(const QString& number);
    static bool StoresNothing(const BetAmounts& amounts);
    int SelectedCusno() const;
    // False, after telling the operator to add or pick one, when no
    // customer is chosen: no line is stored without one.
    bool CustomerChosen();
    // The list line that shows the stored line of that key, or -1.
    int RowOfKey(const BetLineKey& key) const;
    // The edit of a loaded line ends without a save: the next line is new
    // and the format the line forced is given up.
    void EndEdit();
    // Gives up the format a loaded line forced, showing the operator's own.
    void DropEditFormat();
    // The loaded line was deleted: the edit ends and the fields clear.
    void LoadedLineDeleted();
    // Once no line is loaded, the digit place the operator had before the
    // loaded line brought its own.
    void PlaceForNextLine();
    // The format of the line after a commit: the one a loaded line forced
    // is given up and, in keypad style, the first format is current again;
    // the captions are redrawn when it changes.
    void FormatForNextLine();
    // Shows in IDC_SLIP_TOTAL the total of the listed lines.
    void UpdateSlipTotal();
    void TypeAhead(QChar c);

    // --- recording ------------------------------------------------------------
    virtual void AddEntry();
    void AddSortedEntry();
    bool SaveEntry(int cusno, const QString& number, double upper, double lower, double tod);
    bool SaveEntryInt(int cusno, int poyno, const QString& number, int upper, int lower, int tod);
    bool CheckNumLimit(const QString& number, const QString& f1, const QString& f2, const QString& f3);
    // True when the restriction of the number refuses it: silently for a
    // number not accepted, by the operator's No (the default) to the
    // question for the others.
    bool LimitRefuses(const QString& number, bool withTod);
    double SplitAmounts(double& upper, double& lower, double& tod, const QString& f1, const QString& f2,
                        const QString& f3);
    void ExpandTod(QString& todField);
    void DeleteEntry();
    static int RefreshTotals(CTrans* dialog);
    // Runs a save or removal that may wait for another computer: the wait
    // cursor from its start and, past a second, the note of why in the hint
    // line and the caption, gone when it ends.
    void Saving(BetBook& book, const std::function<void()>& save);

    // --- reversals --------------------------------------------------------------
    int OnDigitStar();
    void Reverse19();
    void ReverseTod10();
    void ReverseTod10Scaled();
    void Reverse2();
    void Reverse24();
    void ReverseSix();
    void ReverseThree();
    void SavePermutations();
    bool CheckReverseLimits();
    double GetTypedAmounts(double& upper, double& lower, double& tod);
    void SetTypedAmounts(double upper, double lower, double tod);
    void ShowLineAmounts(int line, const QString& number, double upper, double lower, double tod, int flag = 0);

    // --- slips and customers -----------------------------------------------------
    int LoadCustomers();
    void OnSelChangeCustomer();
    // The lines of the customer's slip, read on `connection`.
    void LoadSlip(Connection* connection = g_pConnection);
    void OnEditChangeSlip();
    void OnReload();
    void OnSelChangeSlip(int item);
    void OnSetSlipNumber(const QString& slip);
    void OnSpreadList();

    // The bookkeeping on the dialog's own connection, opened at the first
    // line and kept while the dialog is open, so that a line costs its
    // statements and not a logon; null (error shown) when it cannot open.
    BetBook* Book();
    // The same while betting is open; null after telling that it is closed.
    BetBook* BookWhileOpen();
    // Forgets the connection after a failure; the next line opens anew.
    void DropBook();

    // The key of a list line: the row of trans it shows.
    BetLineKey LineKey(int row) const;
    // Roles of a list line's first cell: the trans row the line shows, its
    // three amounts and its digit place as stored.
    enum LineRole { RoleSqorder = Qt::UserRole, RoleOprno, RoleCusno, RolePoyno, RoleAmounts, RoleFlag };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool PreTranslateKey(QKeyEvent* event);
    void Record(const QString& number);
    void Finish();
    void FieldFix();
    bool ZeroTest();
    void FocusField(QLineEdit* edit, bool selectAll = true);
    QList<QLineEdit*> VisibleFields() const;
    void NextField(int step);
    void AmountChanged(QLineEdit* edit);
    void SetSlipText(const QString& text);
    int FormatPosition(int format) const;
    void SetFormatPosition(int position);
    // The first number saved of an entry rewrote the loaded line; the
    // entry's further numbers are new lines.
    void LoadedLineRewritten();
    bool ShowBookError(const DbError& e);
    // Why a save stands still, told while it waits.
    void NoteWaiting(const DbError& last, qint64 waitedMs);
    // Another computer corrected the loaded line before this save: the list
    // shows it as stored now, and the operator is told.
    void LoadedLineChanged(const BetLine& storedNow);
    // The number of a list line with its amounts by kind: "31 (บน 40)".
    QString LineText(int row) const;

    // An entry of several numbers (a reversal, a format of several rows,
    // the permutations, the spread list) stops at its first failure: the
    // numbers after it are not tried, and when the outermost one ends a
    // single box names in Thai every number not stored, with the error.
    class Series {
    public:
        explicit Series(CTrans* dialog) : m_dialog(dialog) { ++dialog->m_series.depth; }
        ~Series()
        {
            m_dialog->EndSeries();
            m_dialog->TellNothingStored();
        }
        Series(const Series&) = delete;
        Series& operator=(const Series&) = delete;

    private:
        CTrans* m_dialog;
    };
    struct SeriesState {
        int depth = 0;
        bool stopped = false;
        QStringList notStored;
        std::optional<DbError> error;
    };
    SeriesState m_series;
    // The numbers (with their place when it is not 0) left unstored by a
    // failure; the series stops. Nothing outside a series.
    void NotStored(const QStringList& numbers);
    void EndSeries();
    // The numbers of the series left unstored for an amount of 0.
    QStringList m_zeroNumbers;
    void TellNothingStored();

    // How the last entry ended: stored, declined by the operator (a
    // question answered No), failed for a reason he did not choose, or not
    // stored because another computer corrected the loaded line first.
    enum class EntryEnd { Stored, Declined, Failed, Reloaded };
    EntryEnd m_entryEnd = EntryEnd::Stored;
    QTimer* m_timer = nullptr;
    std::unique_ptr<Connection> m_pBookConnection;
    std::unique_ptr<BetBook> m_pBook;
    // A format forced by a reversal for the length of its loop, or -1.
    int m_nForcedFormat = -1;
    // The format a loaded line needs while it is not offered, until the
    // edit is saved or given up, or -1.
    int m_nEditFormat = -1;
    // The stored line being edited: it is rewritten by its key, whatever
    // the list shows selected meanwhile.
    std::optional<BetLineKey> m_editKey;
    // The digit place shown before a loaded line brought its own, or -1
    // while the place is the operator's.
    int m_nPlaceBeforeLoad = -1;
    QString m_strSlipShown = QStringLiteral("1");
    bool m_bSettingSlip = false;
    bool m_bClosing = false;
    bool m_bInitOk = false;

    // A save the disk never confirmed: it may be stored or not. The list is
    // read again as soon as the database answers (at once, at the refresh
    // tick, before the next line), so that what is stored shows before the
    // line is typed again.
    enum class Reload { NotAnswering, Reloaded, SameLineStored };
    // SameLineStored: the line not known to be stored is, and the fields
    // still hold it as typed; it is not stored twice.
    Reload ReloadStored();
    // The same outside an entry (after the box, at the refresh tick).
    void ReloadStoredAndShow();
    bool m_bReloadPending = false;
    bool m_bUnknownJustNow = false;
    struct UnknownEntry {
        BetLineKey key;
        QString digit, field1, field2, field3;
    };
    std::optional<UnknownEntry> m_unknownEntry;
};

// The slip-deletion dialog: proposes the current slip of the customer.
class CDelpoy : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int { IDC_SLIP = 1015, IDC_CUSTOMER = 1018 };

    CDelpoy(QWidget* parent, const QString& customer);
    int m_nCusno = 0;
    QString m_strCustomer;
    QString m_strSlip = QStringLiteral("0");
    // Rows removed by the last Delete.
    int m_nRemoved = 0;
    CLotDigit* m_editSlip = nullptr;  // IDC_SLIP
    void OnOK();
    int exec() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The spread list: every three-digit number holding the typed digits,
// stored in one go with an upper and a lower amount.
class CShowDigit : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names.
    enum ControlId : int {
        IDC_UPPER = 105,
        IDC_LOWER = 106,
        IDC_DIGITS = 1001,
        IDC_NUMBER_LIST = 1093,
        IDC_TOTAL = 1156
    };

    explicit CShowDigit(QWidget* parent = nullptr);
    int m_nCount = 0;
    QStringList m_numbers;
    QListWidget* m_listNumbers = nullptr;  // IDC_NUMBER_LIST
    QString m_strTotal = QStringLiteral("รวม");
    QString m_strDigits;
    int m_nUpper = 0;
    int m_nLower = 0;
    static int GenerateNumbers(const QString& typed, QStringList& out);
    void Rebuild();
    QLineEdit* m_editDigits = nullptr;  // IDC_DIGITS
    QLineEdit* m_editUpper = nullptr;   // IDC_UPPER
    QLineEdit* m_editLower = nullptr;   // IDC_LOWER
    QLabel* m_stTotal = nullptr;        // IDC_TOTAL

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void accept() override;
};
