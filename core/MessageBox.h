#pragma once
// Every question, warning and error the program shows goes through
// AppMessageBox. The running program shows a Qt message box; tests install
// a handler that answers by script.
#include <QString>
#include <functional>

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageRequest {
    QString text;
    QString caption;  // the application name when the caller gives none
    unsigned type = MB_OK;
    unsigned Buttons() const { return type & 0xF; }
    unsigned Icon() const { return type & 0xF0; }
    // IDOK/IDYES/... of the default button
    int DefaultButton() const;
};

using MessageHandler = std::function<int(const MessageRequest&)>;

// Shows the message and returns the button pressed (IDOK, IDYES, ...).
int AppMessageBox(const QString& text, const QString& caption = QString(), unsigned type = MB_OK);

// Replaces the handler; returns the previous one. Without a handler the
// message is written to the log and the default button is returned.
MessageHandler SetMessageHandler(MessageHandler handler);

// The application name used as caption when none is given.
QString AppName();
