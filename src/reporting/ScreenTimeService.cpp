/*
 * Plugs screen-time polling into PeriodicReportingService: the constructor hands over the log
 * texts and the interval, and the overrides name the endpoint, the request body and the handling
 * of an answer. An answer that decodes replaces the stored status and emits changed(); one that
 * does not is logged and leaves the previous status in place.
 */
#include "reporting/ScreenTimeService.h"

#include "foundation/Log.h"

namespace kindrel {

using namespace ScreenTimeTiming;

ScreenTimeService& ScreenTimeService::shared() {
    static ScreenTimeService* instance = new ScreenTimeService; // lives as long as the process
    return *instance;
}

ScreenTimeService::ScreenTimeService()
    : PeriodicReportingService(
          log::screenTime,
          {.notPaired = QStringLiteral("Not paired, skipping screen time polling"),
           .starting = QStringLiteral("Starting screen time polling (interval: %1s)"),
           .stopped = QStringLiteral("Screen time polling stopped"),
           .missingCredentials = QStringLiteral("Skipping fetch \u2014 missing credentials"),
           .requestFailed = QStringLiteral("Screen time request failed"),
           .taskName = QStringLiteral("Screen time fetch"),
           .notFoundLevel = LogLevel::Info,
           .notFound = QStringLiteral("Screen time not available for this device (HTTP 404)"),
           .otherStatus = QStringLiteral("Screen time fetch failed: HTTP %1")},
          kPollIntervalSeconds) {}

// The path names no device, but a request without credentials is not sent either.
BackendEndpoint ScreenTimeService::endpoint(const DeviceCredentials&) const {
    return BackendEndpoint::screenTimeStatus();
}

QCoro::Task<std::optional<nlohmann::json>> ScreenTimeService::body() const {
    co_return std::nullopt;
}

QCoro::Task<void> ScreenTimeService::acceptAnswer(QByteArray body, quint64) {
    // Decoded into a local first, so a JsonReadError leaves both m_status and the interval
    // untouched and emits nothing.
    std::optional<ScreenTimeStatusResponse> status;
    try {
        status = ScreenTimeStatusResponse::decode(body);
    } catch (const JsonReadError& error) {
        requestFailureLog().write(error);
        co_return;
    }
    // Observers hear of every stored status, equal to the last one or not.
    m_status = std::move(status);
    emit changed();
    // Rescheduling a ServiceTimer starts its period over, so nothing is done when the interval is
    // already 60 seconds. The interval is set first because rescheduleTimer() is given no value of
    // its own.
    if (intervalSeconds() != kPollIntervalSeconds) {
        setIntervalSeconds(kPollIntervalSeconds);
        rescheduleTimer();
    }
}

} // namespace kindrel
