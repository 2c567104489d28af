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
//
// A run lasts from the schedule that makes the timer present to the cancel that takes it
// away. A request remembers the run it was sent in; when its answer comes after that run is
// over, the answer is late and must not start the timer again: a stopped service stays
// stopped until it is started on purpose.
class ServiceTimer {
public:
    explicit ServiceTimer(std::function<void()> onFire);
    ~ServiceTimer();
    ServiceTimer(const ServiceTimer&) = delete;
    ServiceTimer& operator=(const ServiceTimer&) = delete;

    // Drops any present timer and starts a new one; the first firing comes one period later.
    void schedule(double seconds);
    // Replaces the present timer with one of the new period; an absent timer stays absent.
    void reschedule(double seconds);
    void cancel();

    bool isPresent() const { return !m_timer.isNull(); }
    // The current run; 0 while the timer is absent.
    quint64 run() const { return isPresent() ? m_run : 0; }
    // True when the given run (one that was on: not 0) has ended since.
    bool isOver(quint64 run) const { return run != 0 && run != this->run(); }
    // The present timer's period as armed (scaled and held within QTimer's range).
    std::optional<std::chrono::milliseconds> period() const;
    // How long until the present timer next fires.
    std::optional<std::chrono::milliseconds> remainingTime() const;

private:
    std::function<void()> m_onFire;
    QPointer<QTimer> m_timer;
    quint64 m_run = 0;
};

} // namespace kindrel
