/*
 * Translates the MB_* type flags and ID* results to QMessageBox and back, builds the box, and
 * installs it as the program's message handler. MessageBoxLayoutFor splits the type word through
 * MessageRequest into buttons, icon and default button. BuildQtMessageBox makes the box from that
 * layout, and ShowQtMessageBox runs it modally over the active window and turns the clicked button
 * back into an ID* value.
 */
#include "core/ui/MessageBoxQt.h"

#include "core/ui/ButtonTexts.h"
#include "core/ui/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

QtMessageBoxLayout MessageBoxLayoutFor(unsigned type)
{
    MessageRequest request;
    request.type = type;

    QtMessageBoxLayout layout;
    // Any button set not listed, MB_OK included, gets a single Ok button.
    switch (request.Buttons()) {
    case MB_OKCANCEL:
        layout.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_YESNOCANCEL:
        layout.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        layout.buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    default:
        layout.buttons = QMessageBox::Ok;
        break;
    }
    switch (request.Icon()) {
    case MB_ICONERROR:
        layout.icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        layout.icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        layout.icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        layout.icon = QMessageBox::Information;
        break;
    default:
        layout.icon = QMessageBox::NoIcon;
        break;
    }
    switch (request.DefaultButton()) {
    case IDCANCEL:
        layout.defaultButton = QMessageBox::Cancel;
        break;
    case IDYES:
        layout.defaultButton = QMessageBox::Yes;
        break;
    case IDNO:
        layout.defaultButton = QMessageBox::No;
        break;
    default:
        layout.defaultButton = QMessageBox::Ok;
        break;
    }
    return layout;
}

// Every button other than Yes, No and Cancel, including Ok, maps to IDOK.
int MessageBoxResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

namespace {

int ShowQtMessageBox(const MessageRequest& request)
{
    // The unique_ptr deletes the box when the function returns.
    const std::unique_ptr<QMessageBox> box = BuildQtMessageBox(request, QApplication::activeWindow());
    box->exec();
    // clickedButton is null when the box closed without a button being clicked.
    if (QAbstractButton* clicked = box->clickedButton())
        return MessageBoxResultOf(box->standardButton(clicked));
    // Closed without any button: the answer that changes nothing.
    switch (request.Buttons()) {
    // For example, a Yes/No question closed this way answers IDNO.
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

}  // namespace

std::unique_ptr<QMessageBox> BuildQtMessageBox(const MessageRequest& request, QWidget* parent)
{
    const QtMessageBoxLayout layout = MessageBoxLayoutFor(request.type);
    auto box = std::make_unique<QMessageBox>(layout.icon, request.caption, QString(), layout.buttons, parent);
    // Names and database texts inside a message are shown as they are.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setDefaultButton(layout.defaultButton);
    // The buttons speak the language of the rest of the program.
    for (QAbstractButton* b : box->buttons())
        if (const QString thai = ThaiButtonText(QDialogButtonBox::StandardButton(box->standardButton(b)));
            !thai.isEmpty())
            b->setText(thai);
    // Polishing first applies the style before FitLabelToText measures the label; a label not
    // found under that object name is left unfitted.
    box->ensurePolished();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        FitLabelToText(label);
    return box;
}

void InstallQtMessageHandler()
{
    // From here on, message requests are shown through ShowQtMessageBox.
    SetMessageHandler(ShowQtMessageBox);
}
