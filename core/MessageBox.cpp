#include "core/MessageBox.h"

#include <QDebug>

namespace {
MessageHandler& Handler()
{
    static MessageHandler handler;
    return handler;
}
}  // namespace

int MessageRequest::DefaultButton() const
{
    const unsigned buttons = Buttons();
    const bool second = (type & MB_DEFBUTTON2) != 0;
    const bool third = (type & MB_DEFBUTTON3) != 0;
    switch (buttons) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_YESNO:
        return second ? IDNO : IDYES;
    case MB_YESNOCANCEL:
        return third ? IDCANCEL : (second ? IDNO : IDYES);
    default:
        return IDOK;
    }
}

QString AppName()
{
    return QStringLiteral("Korvala 4.8");
}

int AppMessageBox(const QString& text, const QString& caption, unsigned type)
{
    MessageRequest request;
    request.text = text;
    request.caption = caption.isEmpty() ? AppName() : caption;
    request.type = type;
    if (Handler())
        return Handler()(request);
    qWarning().noquote() << "message:" << request.caption << "-" << request.text;
    return request.DefaultButton();
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    MessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
