#pragma once
// Drives a modal dialog that a command opens with exec(): the answer runs
// on the dialog once it is up, inside its modal loop.
#include <QWidget>
#include <functional>

void WhenModalOpens(std::function<void(QWidget*)> answer);
// Ends every answer still waiting for its dialog, so that one armed for a
// dialog that never came cannot answer the next test's.
void StopAnsweringModals();
