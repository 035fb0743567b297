#include "WhenModal.h"

#include <QApplication>
#include <QTimer>
#include <memory>

namespace {
int g_round = 0;
}

void StopAnsweringModals()
{
    ++g_round;
}

void WhenModalOpens(std::function<void(QWidget*)> answer)
{
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [answer, self, round = g_round] {
        if (round != g_round)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            answer(modal);
        } else if (auto again = self.lock()) {
            QTimer::singleShot(10, [again] { (*again)(); });
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}
