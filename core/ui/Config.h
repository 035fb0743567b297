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
    explicit CConfig(QWidget* parent = nullptr);

    int m_nThree = -1;  // selected index of the lists 1039, 1040, 1041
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
    // 1039, 1040, 1041, then F1 .. F8 (1043 .. 1050)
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
