#pragma once
// Answers the program's message boxes by script and records every one
// shown, for the lifetime of the object.
#include "core/MessageBox.h"

#include <QList>
#include <QString>
#include <functional>

class MessageScript {
public:
    MessageScript();
    ~MessageScript();

    // Answers the next message with this button; messages without a queued
    // answer get their default button.
    void Answer(int button);
    // The same, after running meanwhile while the message is up: what
    // another computer does before the operator answers.
    void Answer(int button, std::function<void()> meanwhile);

    const QList<MessageRequest>& Shown() const { return m_shown; }
    int Count() const { return m_shown.size(); }
    // True when a shown message's text contains the fragment.
    bool Saw(const QString& textFragment) const;
    QString Texts() const;  // all texts, for failure output
    void Clear() { m_shown.clear(); }

private:
    QList<MessageRequest> m_shown;
    struct Queued {
        int button;
        std::function<void()> meanwhile;
    };
    QList<Queued> m_answers;
    MessageHandler m_previous;
};
