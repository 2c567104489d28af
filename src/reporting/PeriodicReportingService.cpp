/*
 * Runs the shared cycle of a reporting service: the timer or start() queues a report, which reads
 * credentials, waits for the body, sends the request and acts on the status. Waits may outlast the
 * service or its current run, so report() notes the run at the start and checks it after building
 * the body and again after the answer. Refusals either slow the timer, stop it or are only logged.
 */
#include "reporting/PeriodicReportingService.h"

#include "pairing/PairingService.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TaskStarter.h"

#include <QPointer>

namespace kindrel {

QString wholeSeconds(double seconds) {
    // Rounds to the nearest second, so 59.7 gives "60".
    return QString::number(seconds, 'f', 0);
}

PeriodicReportingService::PeriodicReportingService(const Logger& log, ReportingWords words,
                                                   double intervalSeconds)
    : m_http(std::make_shared<HttpClient>(kDeviceClientTimeout))
    , m_log(log)
    , m_words(std::move(words))
    , m_timer([this] { reportSoon(); })
    , m_intervalSeconds(intervalSeconds) {}

void PeriodicReportingService::start() {
    if (!PairingService::shared().isPaired()) {
        m_log.info(m_words.notPaired);
        return;
    }
    // A second start() neither restarts the countdown nor sends an extra report.
    if (isRunning())
        return;
    m_log.info(m_words.starting.arg(wholeSeconds(m_intervalSeconds)));
    scheduleTimer();
    reportSoon();
}

// A report reads state that the current handler may still be changing (a status being
// applied, say): it starts once that handler has finished. Each report runs on by itself.
void PeriodicReportingService::reportSoon() {
    // With the service as context, a queued report is dropped if the service is destroyed before
    // it starts.
    startTask(
        this, [this] { return report(); }, logFailure(m_log, m_words.taskName));
}

void PeriodicReportingService::stop() {
    // Observers are told only after the timer and the remembered answers are gone, so a slot on
    // changed() sees the service fully stopped.
    m_timer.cancel();
    forgetAnswers();
    emit changed();
    m_log.info(m_words.stopped);
}

void PeriodicReportingService::scheduleTimer() {
    m_timer.schedule(m_intervalSeconds);
    emit changed();
}

void PeriodicReportingService::rescheduleTimer() {
    m_timer.reschedule(m_intervalSeconds);
    emit changed();
}

void PeriodicReportingService::setIntervalSeconds(double seconds) {
    // This only stores the value; a running timer keeps its old period until rescheduleTimer() is
    // called.
    m_intervalSeconds = seconds;
    emit changed();
}

RequestFailureLog PeriodicReportingService::requestFailureLog() const {
    return {m_log, LogLevel::Error, m_words.requestFailed};
}

QCoro::Task<void> PeriodicReportingService::report() {
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials) {
        m_log.info(m_words.missingCredentials);
        co_return;
    }
    const QPointer<PeriodicReportingService> self(this);
    const quint64 run = m_timer.run();
    std::optional<nlohmann::json> requestBody = co_await body();
    if (!self || m_timer.isOver(run))
        co_return;
    std::optional<HttpRequest> request =
        deviceRequest(endpoint(*credentials), *credentials, std::move(requestBody));
    if (!request)
        co_return;

    const std::optional<HttpResponse> response =
        co_await sendDeviceRequest(m_http, std::move(*request), requestFailureLog());
    // After a stop, a late answer neither brings back the timer nor leaves anything behind.
    if (!response || !self || m_timer.isOver(run))
        co_return;
    switch (response->statusCode) {
    case 0: // not an HTTP answer
        break;
    case 200:
        // Nothing of the service is used after this wait, as it may be gone by then.
        co_await acceptAnswer(response->body, run);
        break;
    default:
        handleRefusal(response->statusCode);
        break;
    }
}

void PeriodicReportingService::handleRefusal(int statusCode) {
    switch (statusCode) {
    case 429:
        m_log.info(QStringLiteral("Rate limited, backing off"));
        // Stored before rearming, which reads it: a 60 s service now reports every 120 s, and
        // stays there until another interval is set.
        setIntervalSeconds(kRateLimitedIntervalSeconds);
        rescheduleTimer();
        break;
    case 404:
        m_log.write(m_words.notFoundLevel, m_words.notFound);
        stop();
        break;
    case 401:
        m_log.error(QStringLiteral("Device revoked (HTTP 401)"));
        // Stopping comes before the notification, so whoever handles it finds the service already
        // stopped.
        stop();
        NotificationCenter::shared().postDeviceRevoked();
        break;
    default:
        // The timer is left running, so after a 500, for example, the next firing tries again at
        // the same interval.
        m_log.error(m_words.otherStatus.arg(statusCode));
        break;
    }
}

} // namespace kindrel
