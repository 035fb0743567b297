#pragma once
// A dialog of fields: Enter moves on to the next field and never closes
// the dialog; a focused button answers Enter as a click. Only the dialog's
// own button stores. When shown, every label gets room for its whole text.
#include <QDialog>

class FormDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Enter on a field.
    virtual void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
