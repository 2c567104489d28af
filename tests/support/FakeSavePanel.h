#pragma once

#include "platform/SavePanel.h"

#include <QList>
#include <QTimer>

#include <optional>

namespace kindrel::test {

// A save panel the test answers: answerNext() queues answers given as soon as a panel is
// begun (still after begin() has returned, as a real panel would); without one, the panel
// stays open until answerOldest(). Every request is kept in order.
class FakeSavePanel final : public SavePanel {
public:
    // A path, or nothing for Cancel.
    void answerNext(std::optional<QString> path) { m_answers.append(path); }
    // Closes the panel open longest with the given answer.
    void answerOldest(std::optional<QString> path) {
        if (!m_open.isEmpty())
            m_open.takeFirst()(path);
    }

    QList<SavePanelRequest> requests() const { return m_requests; }
    int openCount() const { return static_cast<int>(m_open.size()); }

    void begin(const SavePanelRequest& request, Completion completion) override {
        m_requests.append(request);
        if (m_answers.isEmpty()) {
            m_open.append(std::move(completion));
            return;
        }
        QTimer::singleShot(0, [completion = std::move(completion), answer = m_answers.takeFirst()] {
            completion(answer);
        });
    }

private:
    QList<std::optional<QString>> m_answers;
    QList<Completion> m_open;
    QList<SavePanelRequest> m_requests;
};

} // namespace kindrel::test
