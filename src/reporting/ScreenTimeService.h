#pragma once

#include "platform/HttpClient.h"
#include "reporting/ScreenTimeStatusResponse.h"
#include "reporting/ServiceTimer.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kindrel {

namespace ScreenTimeTiming {
inline constexpr double kPollIntervalSeconds = 60;         // also restored by a good answer
inline constexpr double kRateLimitedIntervalSeconds = 120; // after HTTP 429
} // namespace ScreenTimeTiming

// Polls the paired member's screen-time status from the family backend and publishes the
// last good answer. Lives on the main thread; every assignment to a property (the status,
// the timer, the interval) emits changed(), equal value or not.
class ScreenTimeService : public QObject {
    Q_OBJECT
public:
    static ScreenTimeService& shared();

    // A fresh service (tests); the app uses shared().
    ScreenTimeService();

    // The last status decoded from a 200 answer; cleared when polling stops.
    const std::optional<ScreenTimeStatusResponse>& screenTimeStatus() const { return m_status; }
    // Polling: the periodic timer is present.
    bool isPolling() const { return m_timer.isPresent(); }
    double intervalSeconds() const { return m_intervalSeconds; }
    // The running timer's period as armed (scaled, held within the timer's range).
    std::optional<std::chrono::milliseconds> timerPeriod() const { return m_timer.period(); }

    // Starts polling, with an immediate fetch, when paired and not polling yet.
    void startPolling();
    // Stops polling and clears the status until the next startPolling(); answers still on
    // their way change nothing.
    void stopPolling();
    // Replaces any timer with a new repeating one at intervalSeconds.
    void scheduleTimer();

    // One status request and the handling of its answer. Logs its own failures; never throws.
    QCoro::Task<void> fetchStatus();

signals:
    void changed();

private:
    void fetchStatusSoon();
    // A new period for a running timer; stopped polling stays stopped.
    void rescheduleTimer();
    void setScreenTimeStatus(std::optional<ScreenTimeStatusResponse> status);
    void setIntervalSeconds(double seconds);

    std::shared_ptr<HttpClient> m_http;
    ServiceTimer m_timer;
    double m_intervalSeconds = ScreenTimeTiming::kPollIntervalSeconds;
    std::optional<ScreenTimeStatusResponse> m_status;
};

} // namespace kindrel
