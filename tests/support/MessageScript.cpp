#include "MessageScript.h"

MessageScript::MessageScript()
{
    m_previous = SetMessageHandler([this](const MessageRequest& request) {
        m_shown.append(request);
        if (!m_answers.isEmpty()) {
            const Queued next = m_answers.takeFirst();
            if (next.meanwhile)
                next.meanwhile();
            return next.button;
        }
        return request.DefaultButton();
    });
}

MessageScript::~MessageScript()
{
    SetMessageHandler(m_previous);
}

void MessageScript::Answer(int button)
{
    m_answers.append(Queued{button, {}});
}

void MessageScript::Answer(int button, std::function<void()> meanwhile)
{
    m_answers.append(Queued{button, std::move(meanwhile)});
}

bool MessageScript::Saw(const QString& textFragment) const
{
    for (const MessageRequest& r : m_shown)
        if (r.text.contains(textFragment))
            return true;
    return false;
}

QString MessageScript::Texts() const
{
    QStringList texts;
    for (const MessageRequest& r : m_shown)
        texts << (r.caption + ": " + r.text);
    return texts.join(QStringLiteral(" | "));
}
