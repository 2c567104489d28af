#pragma once

#include "platform/AlertPresenter.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>

namespace kindrel::test {

// Alerts a test answers: answerNext() queues answers given as soon as an alert is presented;
// without one, the alert stays open until dismiss(). Every presented alert is kept in order.
class FakeAlertPresenter final : public QObject, public AlertPresenter {
    Q_OBJECT
public:
    void answerNext(int buttonIndex) { m_answers.append(buttonIndex); }
    // Dismisses every open alert with the given button.
    void dismiss(int buttonIndex) { emit dismissed(buttonIndex); }

    QList<Alert> presented() const { return m_presented; }
    int openCount() const { return m_openCount; }

    QCoro::Task<int> present(Alert alert) override {
        m_presented.append(alert);
        if (!m_answers.isEmpty())
            co_return m_answers.takeFirst();
        ++m_openCount;
        const int buttonIndex = co_await qCoro(this, &FakeAlertPresenter::dismissed);
        --m_openCount;
        co_return buttonIndex;
    }

signals:
    void dismissed(int buttonIndex);

private:
    QList<int> m_answers;
    QList<Alert> m_presented;
    int m_openCount = 0;
};

} // namespace kindrel::test
