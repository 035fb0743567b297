#pragma once
// Entry-format settings: which formats bet entry offers, the format per
// number length and per function key, and the entry switches.
#include "core/EntryFormats.h"

#include "core/ui/FormDialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class CConfig : public FormDialog {
    Q_OBJECT
public:
    // The controls' ids, which are their object names. The format boxes
    // follow IDC_FIRST_FORMAT in format order, the lists of F1 .. F8
    // follow IDC_F1_LIST.
    enum ControlId : int {
        IDC_THREE_LIST = 1039,
        IDC_TWO_LIST = 1040,
        IDC_ONE_LIST = 1041,
        IDC_SET = 1042,
        IDC_F1_LIST = 1043,
        IDC_AUTO = 1095,
        IDC_FIRST_FORMAT = 1096,
        IDC_WARN = 1113,
        IDC_SOUND = 1114,
        IDC_GROUP_TWO = 1115,
        IDC_EXP_TOD = 1116,
        IDC_MAX_DIGIT = 1117,
    };

    explicit CConfig(QWidget* parent = nullptr);

    int m_nThree = -1;  // selected index of the three lists by length
    int m_nTwo = -1;
    int m_nOne = -1;
    int m_bFormat[kEntryFormatCount] = {};  // formats the lists offer

    bool OnInitDialog();
    void OnSaveFormats();
    void OnFormatChecked();
    void FillFormatLists();
    void OnCancel();

private:
    void UpdateData(bool saveAndValidate);
    static int SelectedFormat(const QComboBox* list);

    QCheckBox* m_formatBox[kEntryFormatCount] = {};
    // The lists by length (three, two, one digits), then F1 .. F8.
    QComboBox* m_lists[3 + kFunctionKeyFormats] = {};
    QCheckBox* m_hasAuto = nullptr;
    QCheckBox* m_hasWarn = nullptr;
    QCheckBox* m_playSound = nullptr;
    QCheckBox* m_groupTwo = nullptr;
    QCheckBox* m_expTod = nullptr;
    QComboBox* m_maxDigit = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_cancel = nullptr;
};
