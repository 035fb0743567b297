// The data layer's error and the one box that shows it.
#include "core/DataAccess.h"

#include "core/MessageBox.h"

DbError::DbError(const QString& description, const QString& errorMessage, Reason reason)
    : std::runtime_error(description.toStdString()),
      m_description(description),
      m_errorMessage(errorMessage),
      m_reason(reason)
{
}

DbError DbError::AsRepeat() const
{
    DbError repeat(*this);
    repeat.m_repeat = true;
    return repeat;
}

int ShowDatabaseError(const DbError& error, unsigned type)
{
    if (error.IsRepeat()) {
        MessageRequest request;
        request.type = type;
        return request.DefaultButton();
    }
    // What the operator can do first; the engine's text stays below it.
    QString text = error.Description();
    if (error.IsConflict())
        text = QStringLiteral("ข้อมูลนี้กำลังถูกใช้จากเครื่องอื่น กรุณารอสักครู่แล้วลองใหม่อีกครั้ง\n\n") + text;
    else if (error.IsDuplicate())
        text = QStringLiteral("ข้อมูลนี้มีอยู่ในระบบแล้ว กรุณาตรวจสอบแล้วป้อนใหม่\n\n") + text;
    return AppMessageBox(text, error.ErrorMessage(), type);
}
