#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace kindrel {

// The period of a repeating timer of the given seconds: scaled, never below 1 ms (a shrunken
// period must not spin) and never above QTimer's largest interval (int milliseconds), where a
// longer one is held instead of wrapping around.
std::chrono::milliseconds repeatingTimerPeriod(double seconds);

// A reporting service's repeating timer: absent until scheduled, replaced by every schedule,
// gone after cancel. Each firing calls the service's handler without waiting for an earlier
// one to finish. Lives on the main thread with its service.
class ServiceTimer {
public:
    explicit ServiceTimer(std::function<void()> onFire);
    ~ServiceTimer();
    ServiceTimer(const ServiceTimer&) = delete;
    ServiceTimer& operator=(const ServiceTimer&) = delete;

    // Drops any present timer and starts a new one; the first firing comes one period later.
    void schedule(double seconds);
    void cancel();

    bool isPresent() const { return !m_timer.isNull(); }
    // The present timer's period as armed (scaled and held within QTimer's range).
    std::optional<std::chrono::milliseconds> period() const;

private:
    std::function<void()> m_onFire;
    QPointer<QTimer> m_timer;
};

} // namespace kindrel
