#include "reporting/AppHeartbeatService.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TaskStarter.h"
#include "reporting/DaemonProbe.h"
#include "reporting/DeviceRequest.h"
#include "reporting/HeartbeatAnswer.h"
#include "reporting/HeartbeatBody.h"
#include "reporting/PushTokenService.h"

#include <QPointer>

namespace kindrel {

using namespace HeartbeatTiming;

namespace {

QString wholeSeconds(double seconds) {
    return QString::number(seconds, 'f', 0);
}

// Probes the daemon's socket and, only when it accepts the connection, reads the daemon
// link's protection state.
QCoro::Task<DaemonObservation> observeDaemon() {
    const bool connected = co_await probeDaemonSocket(DaemonClient::shared().socketPath());
    if (!connected)
        co_return DaemonObservation{};
    const DaemonState& daemon = DaemonClient::shared().state();
    co_return DaemonObservation{true, daemon.isEnabled, daemon.isManuallyDisabled};
}

} // namespace

AppHeartbeatService& AppHeartbeatService::shared() {
    static AppHeartbeatService* instance = new AppHeartbeatService; // lives as long as the process
    return *instance;
}

AppHeartbeatService::AppHeartbeatService()
    : m_http(std::make_shared<HttpClient>(kDeviceClientTimeout))
    , m_timer([this] { sendBeatSoon(); }) {}

void AppHeartbeatService::start() {
    if (!PairingService::shared().isPaired()) {
        log::appHeartbeat.info(QStringLiteral("Not paired, skipping app heartbeat"));
        return;
    }
    if (isRunning())
        return;
    log::appHeartbeat.info(QStringLiteral("Starting app heartbeat (interval: %1s)")
                               .arg(wholeSeconds(m_intervalSeconds)));
    scheduleTimer();
    sendBeatSoon();
}

// The beat reads the daemon link's state: started once the current handler (a status being
// applied, say) has finished. Each beat runs on by itself.
void AppHeartbeatService::sendBeatSoon() {
    startTask(
        this, [this] { return sendBeat(); }, logFailure(log::appHeartbeat, QStringLiteral("Beat")));
}

void AppHeartbeatService::stop() {
    m_timer.cancel();
    emit changed();
    log::appHeartbeat.info(QStringLiteral("App heartbeat stopped"));
}

void AppHeartbeatService::scheduleTimer() {
    m_timer.schedule(m_intervalSeconds);
    emit changed();
}

void AppHeartbeatService::rescheduleTimer() {
    m_timer.reschedule(m_intervalSeconds);
    emit changed();
}

void AppHeartbeatService::setIntervalSeconds(double seconds) {
    m_intervalSeconds = seconds;
    emit changed();
}

QCoro::Task<void> AppHeartbeatService::sendBeat() {
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials) {
        log::appHeartbeat.info(QStringLiteral("Skipping beat \u2014 missing credentials"));
        co_return;
    }
    const QPointer<AppHeartbeatService> self(this);
    const quint64 run = m_timer.run();
    const DaemonObservation daemon = co_await observeDaemon();
    if (!self || m_timer.isOver(run))
        co_return;
    std::optional<HttpRequest> request =
        deviceRequest(BackendEndpoint::heartbeat(credentials->deviceId), *credentials,
                      beatBody(daemon, currentHeartbeatFacts()));
    if (!request)
        co_return;

    HttpResponse response;
    try {
        response = co_await sendDeviceRequest(m_http, std::move(*request));
    } catch (const std::exception& error) {
        log::appHeartbeat.error(
            QStringLiteral("Heartbeat request failed: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    if (!self || m_timer.isOver(run))
        co_return;
    if (response.statusCode != 200) {
        handleAnswer(response);
        co_return;
    }
    co_await PushTokenService::shared().uploadTokenIfNeeded();
    if (self && !m_timer.isOver(run))
        applyAnswer(response.body);
}

// Every answer but 200, which waits for the push-token retry first.
void AppHeartbeatService::handleAnswer(const HttpResponse& response) {
    switch (response.statusCode) {
    case 0: // not an HTTP answer
        break;
    case 429:
        log::appHeartbeat.info(QStringLiteral("Rate limited, backing off"));
        setIntervalSeconds(kRateLimitedIntervalSeconds);
        rescheduleTimer();
        break;
    case 404:
        log::appHeartbeat.error(QStringLiteral("Heartbeat endpoint not found (HTTP 404)"));
        stop();
        break;
    case 401:
        log::appHeartbeat.error(QStringLiteral("Device revoked (HTTP 401)"));
        stop();
        NotificationCenter::shared().postDeviceRevoked();
        break;
    default:
        log::appHeartbeat.error(
            QStringLiteral("Heartbeat failed: HTTP %1").arg(response.statusCode));
        break;
    }
}

QCoro::Task<void> AppHeartbeatService::sendCatchUpBeat() {
    if (!isRunning()) {
        log::appHeartbeat.info(QStringLiteral("App heartbeat stopped, no catch-up beat (wake)"));
        co_return;
    }
    log::appHeartbeat.info(QStringLiteral("Sending immediate catch-up beat (wake)"));
    const QPointer<AppHeartbeatService> self(this);
    const quint64 run = m_timer.run();
    co_await sendBeat();
    if (!self || m_timer.isOver(run))
        co_return;
    rescheduleTimer();
}

void AppHeartbeatService::applyAnswer(const QByteArray& body) {
    const std::optional<HeartbeatAnswer> answer = decodeHeartbeatAnswer(body);
    if (!answer)
        return;
    if (const std::optional<double> interval = answer->intervalSeconds;
        interval && *interval != m_intervalSeconds) {
        setIntervalSeconds(*interval);
        rescheduleTimer();
        log::appHeartbeat.info(
            QStringLiteral("Heartbeat interval adjusted to %1s").arg(wholeSeconds(*interval)));
    }
    if (answer->memberType)
        PairingService::shared().updateMemberType(*answer->memberType);
}

QCoro::Task<void> AppHeartbeatService::sendGoodbye(QString reason) {
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials) {
        log::appHeartbeat.info(QStringLiteral("Skipping goodbye \u2014 missing credentials"));
        co_return;
    }
    const QPointer<AppHeartbeatService> self(this);
    const DaemonObservation daemon = co_await observeDaemon();
    if (!self)
        co_return;
    std::optional<HttpRequest> request =
        deviceRequest(BackendEndpoint::heartbeat(credentials->deviceId), *credentials,
                      goodbyeBody(daemon, currentHeartbeatFacts(), reason));
    if (!request) {
        log::appHeartbeat.error(QStringLiteral("Goodbye: failed to build request"));
        co_return;
    }
    request->timeout = kGoodbyeTimeout;

    try {
        const HttpResponse response = co_await sendDeviceRequest(m_http, std::move(*request));
        log::appHeartbeat.info(QStringLiteral("Goodbye sent (reason: %1, HTTP %2)")
                                   .arg(reason, QString::number(response.statusCode)));
    } catch (const std::exception& error) {
        log::appHeartbeat.info(
            QStringLiteral("Goodbye best-effort failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace kindrel
