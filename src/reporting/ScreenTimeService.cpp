#include "reporting/ScreenTimeService.h"

#include "pairing/PairingService.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TaskStarter.h"
#include "reporting/DeviceRequest.h"

#include <QPointer>

namespace kindrel {

using namespace ScreenTimeTiming;

ScreenTimeService& ScreenTimeService::shared() {
    static ScreenTimeService* instance = new ScreenTimeService; // lives as long as the process
    return *instance;
}

ScreenTimeService::ScreenTimeService()
    : m_http(std::make_shared<HttpClient>(kDeviceClientTimeout))
    , m_timer([this] { fetchStatusSoon(); }) {}

void ScreenTimeService::startPolling() {
    if (!PairingService::shared().isPaired()) {
        log::screenTime.info(QStringLiteral("Not paired, skipping screen time polling"));
        return;
    }
    if (isPolling())
        return;
    log::screenTime.info(QStringLiteral("Starting screen time polling (interval: %1s)")
                             .arg(QString::number(m_intervalSeconds, 'f', 0)));
    scheduleTimer();
    fetchStatusSoon();
}

// Each fetch runs on by itself, started once the current handler has finished.
void ScreenTimeService::fetchStatusSoon() {
    startTask(
        this, [this] { return fetchStatus(); },
        logFailure(log::screenTime, QStringLiteral("Screen time fetch")));
}

void ScreenTimeService::stopPolling() {
    m_timer.cancel();
    setScreenTimeStatus(std::nullopt);
    log::screenTime.info(QStringLiteral("Screen time polling stopped"));
}

void ScreenTimeService::scheduleTimer() {
    m_timer.schedule(m_intervalSeconds);
    emit changed();
}

void ScreenTimeService::rescheduleTimer() {
    m_timer.reschedule(m_intervalSeconds);
    emit changed();
}

void ScreenTimeService::setScreenTimeStatus(std::optional<ScreenTimeStatusResponse> status) {
    m_status = std::move(status);
    emit changed();
}

void ScreenTimeService::setIntervalSeconds(double seconds) {
    m_intervalSeconds = seconds;
    emit changed();
}

QCoro::Task<void> ScreenTimeService::fetchStatus() {
    // The device id is not part of the path, but a request without one is not sent either.
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials) {
        log::screenTime.info(QStringLiteral("Skipping fetch \u2014 missing credentials"));
        co_return;
    }
    std::optional<HttpRequest> request =
        deviceRequest(BackendEndpoint::screenTimeStatus(), *credentials);
    if (!request)
        co_return;

    const QPointer<ScreenTimeService> self(this);
    const quint64 run = m_timer.run();
    HttpResponse response;
    try {
        response = co_await sendDeviceRequest(m_http, std::move(*request));
    } catch (const std::exception& error) {
        log::screenTime.error(
            QStringLiteral("Screen time request failed: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    // After polling stopped, a late answer neither brings a status back nor a timer.
    if (!self || m_timer.isOver(run))
        co_return;

    switch (response.statusCode) {
    case 0: // not an HTTP answer
        break;
    case 200: {
        std::optional<ScreenTimeStatusResponse> status;
        try {
            status = ScreenTimeStatusResponse::decode(response.body);
        } catch (const JsonReadError& error) {
            log::screenTime.error(QStringLiteral("Screen time request failed: %1")
                                      .arg(QString::fromUtf8(error.what())));
            co_return;
        }
        setScreenTimeStatus(std::move(status));
        if (m_intervalSeconds != kPollIntervalSeconds) {
            setIntervalSeconds(kPollIntervalSeconds);
            rescheduleTimer();
        }
        break;
    }
    case 429:
        log::screenTime.info(QStringLiteral("Rate limited, backing off"));
        setIntervalSeconds(kRateLimitedIntervalSeconds);
        rescheduleTimer();
        break;
    case 404:
        log::screenTime.info(
            QStringLiteral("Screen time not available for this device (HTTP 404)"));
        stopPolling();
        break;
    case 401:
        log::screenTime.error(QStringLiteral("Device revoked (HTTP 401)"));
        stopPolling();
        NotificationCenter::shared().postDeviceRevoked();
        break;
    default:
        log::screenTime.error(
            QStringLiteral("Screen time fetch failed: HTTP %1").arg(response.statusCode));
        break;
    }
}

} // namespace kindrel
