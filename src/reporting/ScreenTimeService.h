#pragma once

#include "reporting/PeriodicReportingService.h"
#include "reporting/ScreenTimeStatusResponse.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kindrel {

namespace ScreenTimeTiming {
inline constexpr double kPollIntervalSeconds = 60; // also restored by a good answer
} // namespace ScreenTimeTiming

// Polls the paired member's screen-time status from the family backend and publishes the
// last good answer. Lives on the main thread; every assignment to a property (the status,
// the timer, the interval) emits changed(), equal value or not.
class ScreenTimeService : public PeriodicReportingService {
    Q_OBJECT
public:
    static ScreenTimeService& shared();

    // A fresh service (tests); the app uses shared().
    ScreenTimeService();

    // The last status decoded from a 200 answer; cleared when polling stops.
    const std::optional<ScreenTimeStatusResponse>& screenTimeStatus() const { return m_status; }
    // Polling: the periodic timer is present.
    bool isPolling() const { return isRunning(); }

    // Starts polling, with an immediate fetch, when paired and not polling yet.
    void startPolling() { start(); }
    // Stops polling and clears the status until the next startPolling(); answers still on
    // their way change nothing.
    void stopPolling() { stop(); }

    // One status request and the handling of its answer. Logs its own failures; never throws.
    QCoro::Task<void> fetchStatus() { return report(); }

private:
    BackendEndpoint endpoint(const DeviceCredentials& credentials) const override;
    QCoro::Task<std::optional<nlohmann::json>> body() const override;
    // Publishes the decoded status and brings back the polling interval.
    QCoro::Task<void> acceptAnswer(QByteArray body, quint64 run) override;
    void forgetAnswers() override { m_status.reset(); }

    std::optional<ScreenTimeStatusResponse> m_status;
};

} // namespace kindrel
