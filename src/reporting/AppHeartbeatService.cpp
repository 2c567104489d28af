/*
 * Fills in what the periodic reporting base leaves open for the app heartbeat: the endpoint, a
 * body that starts with a daemon probe, and the handling of a 200 answer. Catch-up beats go
 * through the same report path as timed ones, while a goodbye builds and sends its own request.
 * Other code can run during each wait, so methods that use the service afterwards first check that
 * it still exists and, where it matters, that its run has not ended.
 */
#include "reporting/AppHeartbeatService.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "reporting/DaemonProbe.h"
#include "reporting/HeartbeatAnswer.h"
#include "reporting/HeartbeatBody.h"
#include "reporting/PushTokenService.h"

#include <QPointer>

namespace kindrel {

using namespace HeartbeatTiming;

namespace {

// Probes the daemon's socket and, only when it accepts the connection, reads the daemon
// link's protection state.
QCoro::Task<DaemonObservation> observeDaemon() {
    const bool connected = co_await probeDaemonSocket(DaemonClient::shared().socketPath());
    // All fields stay false here, so flags the daemon link may still hold from earlier are not
    // reported for a daemon that cannot be reached.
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
    : PeriodicReportingService(
          log::appHeartbeat,
          {.notPaired = QStringLiteral("Not paired, skipping app heartbeat"),
           .starting = QStringLiteral("Starting app heartbeat (interval: %1s)"),
           .stopped = QStringLiteral("App heartbeat stopped"),
           .missingCredentials = QStringLiteral("Skipping beat \u2014 missing credentials"),
           .requestFailed = QStringLiteral("Heartbeat request failed"),
           .taskName = QStringLiteral("Beat"),
           .notFoundLevel = LogLevel::Error,
           .notFound = QStringLiteral("Heartbeat endpoint not found (HTTP 404)"),
           .otherStatus = QStringLiteral("Heartbeat failed: HTTP %1")},
          kInitialIntervalSeconds) {}

BackendEndpoint AppHeartbeatService::endpoint(const DeviceCredentials& credentials) const {
    return BackendEndpoint::heartbeat(credentials.deviceId);
}

QCoro::Task<std::optional<nlohmann::json>> AppHeartbeatService::body() const {
    const DaemonObservation daemon = co_await observeDaemon();
    co_return beatBody(daemon, currentHeartbeatFacts());
}

QCoro::Task<void> AppHeartbeatService::acceptAnswer(QByteArray body, quint64 run) {
    // The service may be stopped or destroyed during the token upload. The pointer is tested first
    // because isOver() reads the object; the body is this coroutine's own copy and outlasts the
    // wait.
    const QPointer<AppHeartbeatService> self(this);
    co_await PushTokenService::shared().uploadTokenIfNeeded();
    if (self && !isOver(run))
        applyAnswer(body);
}

QCoro::Task<void> AppHeartbeatService::sendCatchUpBeat() {
    if (!isRunning()) {
        log::appHeartbeat.info(QStringLiteral("App heartbeat stopped, no catch-up beat (wake)"));
        co_return;
    }
    log::appHeartbeat.info(QStringLiteral("Sending immediate catch-up beat (wake)"));
    const QPointer<AppHeartbeatService> self(this);
    // The run is noted before the beat because the beat's own answer may stop the service, as a
    // 401 or 404 does. The timer is then left alone.
    const quint64 run = currentRun();
    co_await sendBeat();
    if (!self || isOver(run))
        co_return;
    // Starts the wait afresh even when the interval is unchanged: at 60 s with 10 s left, the next
    // beat comes 60 s from here, not 10.
    rescheduleTimer();
}

void AppHeartbeatService::applyAnswer(const QByteArray& body) {
    const std::optional<HeartbeatAnswer> answer = decodeHeartbeatAnswer(body);
    if (!answer)
        return;
    if (const std::optional<double> interval = answer->intervalSeconds;
        interval && *interval != intervalSeconds()) {
        // The interval is stored first because rescheduleTimer() arms the timer from the stored
        // value. Going from 60 to 300 rearms once; a further answer of 300 skips this block and
        // leaves the running countdown undisturbed.
        setIntervalSeconds(*interval);
        rescheduleTimer();
        log::appHeartbeat.info(
            QStringLiteral("Heartbeat interval adjusted to %1s").arg(wholeSeconds(*interval)));
    }
    if (answer->memberType)
        PairingService::shared().updateMemberType(*answer->memberType);
}

QCoro::Task<void> AppHeartbeatService::sendGoodbye(QString reason) {
    // There is no check that the heartbeat runs, so a goodbye needs only credentials. They are
    // read before the probe, and the same set serves both the address and the authentication.
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials) {
        log::appHeartbeat.info(QStringLiteral("Skipping goodbye \u2014 missing credentials"));
        co_return;
    }
    const QPointer<AppHeartbeatService> self(this);
    const DaemonObservation daemon = co_await observeDaemon();
    if (!self)
        co_return;
    std::optional<HttpRequest> request = deviceRequest(
        endpoint(*credentials), *credentials, goodbyeBody(daemon, currentHeartbeatFacts(), reason));
    if (!request) {
        log::appHeartbeat.error(QStringLiteral("Goodbye: failed to build request"));
        co_return;
    }
    request->timeout = kGoodbyeTimeout;

    const std::optional<HttpResponse> response = co_await sendDeviceRequest(
        http(), std::move(*request),
        {log::appHeartbeat, LogLevel::Info, QStringLiteral("Goodbye best-effort failed")});
    // Any response counts as sent, whatever its status: unlike a beat's answer, a 401 or 404 here
    // does not stop the service.
    if (response)
        log::appHeartbeat.info(QStringLiteral("Goodbye sent (reason: %1, HTTP %2)")
                                   .arg(reason, QString::number(response->statusCode)));
}

} // namespace kindrel
