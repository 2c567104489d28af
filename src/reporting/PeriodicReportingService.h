#pragma once

#include "backend/HttpClient.h"
#include "foundation/Log.h"
#include "backend/DeviceRequest.h"
#include "reporting/ServiceTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kindrel {

// The interval after HTTP 429, whatever it was before.
inline constexpr double kRateLimitedIntervalSeconds = 120;

// The interval as its log lines give it: whole seconds.
QString wholeSeconds(double seconds);

// What a periodic reporting service logs, in its own words, at the steps all of them share.
struct ReportingWords {
    QString notPaired;          // start() while not paired (info)
    QString starting;           // start(); %1 is the interval in whole seconds (info)
    QString stopped;            // stop() (info)
    QString missingCredentials; // a request without credentials (info)
    QString requestFailed;      // a request that failed; the description follows (error)
    QString taskName;           // names a request whose task failed
    LogLevel notFoundLevel = LogLevel::Error;
    QString notFound;    // HTTP 404, which stops the service (at notFoundLevel)
    QString otherStatus; // a status without a meaning of its own; %1 is the code (error)
};

// The skeleton of a service that reports to the family backend at an interval: a repeating
// timer, one device-authenticated request per firing and what the answer's HTTP status
// means. A service says only what differs: its endpoint and body, its interval, its words
// and what a good answer (200) does. Every service shares the rest:
// - 429: "Rate limited, backing off" (info), the interval becomes 120 s;
// - 404: the service's words, then stop();
// - 401: "Device revoked (HTTP 401)" (error), stop(), then "deviceRevoked" is posted;
// - any other code: the service's words (error); an answer that is not HTTP: nothing.
// An answer that comes after the service stopped changes nothing. Lives on the main thread;
// starting, stopping and every interval change emit changed().
class PeriodicReportingService : public QObject {
    Q_OBJECT
public:
    // The period of the timer; kept across stop() and start().
    double intervalSeconds() const { return m_intervalSeconds; }
    // The running timer's period as armed (scaled, held within the timer's range).
    std::optional<std::chrono::milliseconds> timerPeriod() const { return m_timer.period(); }
    // Replaces any timer with a new repeating one at intervalSeconds (pairing not checked).
    void scheduleTimer();

signals:
    void changed();

protected:
    PeriodicReportingService(const Logger& log, ReportingWords words, double intervalSeconds);

    // Running: the periodic timer is present.
    bool isRunning() const { return m_timer.isPresent(); }
    // How long until the timer next fires; absent while stopped.
    std::optional<std::chrono::milliseconds> timeToNextReport() const {
        return m_timer.remainingTime();
    }
    // Starts the timer, with an immediate report, when paired and not running.
    void start();
    // Stops the timer until the next start(); answers still on their way change nothing.
    void stop();
    // One request and the handling of its answer. Logs its own failures; never throws. An
    // answer that comes after the service stopped is dropped; one to a request sent while
    // stopped is handled but leaves the timer absent.
    QCoro::Task<void> report();

    // A new period for a running timer; a stopped service stays stopped.
    void rescheduleTimer();
    void setIntervalSeconds(double seconds);
    // The current run of the timer, and whether a run has ended since (see ServiceTimer).
    quint64 currentRun() const { return m_timer.run(); }
    bool isOver(quint64 run) const { return m_timer.isOver(run); }
    // How a failed request is logged, in the service's words.
    RequestFailureLog requestFailureLog() const;
    // The service's own HTTPS client.
    const std::shared_ptr<HttpClient>& http() const { return m_http; }

private:
    // Where the request goes, for the paired device.
    virtual BackendEndpoint endpoint(const DeviceCredentials& credentials) const = 0;
    // What it carries, built afresh for each request; nullopt: no body. Touches nothing of
    // the service, which may be gone when it resumes.
    virtual QCoro::Task<std::optional<nlohmann::json>> body() const = 0;
    // What a 200 answer does; `run` is the run the request was sent in.
    virtual QCoro::Task<void> acceptAnswer(QByteArray body, quint64 run) = 0;
    // What stop() forgets besides the timer, before it tells the observers.
    virtual void forgetAnswers() {}

    void reportSoon();
    void handleRefusal(int statusCode);

    std::shared_ptr<HttpClient> m_http;
    const Logger& m_log;
    ReportingWords m_words;
    ServiceTimer m_timer;
    double m_intervalSeconds;
};

} // namespace kindrel
