#pragma once

#include "platform/HttpClient.h"
#include "reporting/ServiceTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kindrel {

namespace HeartbeatTiming {
using namespace std::chrono_literals;
inline constexpr double kInitialIntervalSeconds = 60;       // until the backend sets another
inline constexpr double kRateLimitedIntervalSeconds = 120;  // after HTTP 429
inline constexpr std::chrono::seconds kGoodbyeTimeout = 5s; // the Mac is about to sleep
} // namespace HeartbeatTiming

// Tells the family backend at a regular interval that the app runs and what it sees of the
// daemon; the backend's answer may change the interval and the member type, and is the
// occasion to retry a pending push token. Sends a goodbye before the system sleeps. Lives on
// the main thread; starting, stopping and every interval change emit changed().
class AppHeartbeatService : public QObject {
    Q_OBJECT
public:
    static AppHeartbeatService& shared();

    // A fresh service (tests); the app uses shared().
    AppHeartbeatService();

    // Running: the periodic timer is present.
    bool isRunning() const { return m_timer.isPresent(); }
    // Period of the timer; set by the backend's answers and by rate limiting, never reset.
    double intervalSeconds() const { return m_intervalSeconds; }
    // The running timer's period as armed (scaled, held within the timer's range).
    std::optional<std::chrono::milliseconds> timerPeriod() const { return m_timer.period(); }
    // How long until the next periodic beat; absent while stopped.
    std::optional<std::chrono::milliseconds> timeToNextBeat() const {
        return m_timer.remainingTime();
    }

    // Starts the periodic heartbeat, with an immediate beat, when paired and not running.
    void start();
    // Stops the heartbeat until the next start(); answers still on their way change nothing.
    void stop();
    // Replaces any timer with a new repeating one at intervalSeconds (pairing not checked).
    void scheduleTimer();

    // One beat and the handling of its answer. Logs its own failures; never throws. An answer
    // that comes after the heartbeat stopped is dropped; one to a beat sent while stopped (a
    // probe push) is handled but leaves the timer absent.
    QCoro::Task<void> sendBeat();
    // The beat after a wake, sent only while the heartbeat runs; the next periodic beat then
    // comes one full interval later.
    QCoro::Task<void> sendCatchUpBeat();
    // One best-effort goodbye; only its outcome is logged. Never throws.
    QCoro::Task<void> sendGoodbye(QString reason);

signals:
    void changed();

private:
    void sendBeatSoon();
    // A new period for a running timer; a stopped heartbeat stays stopped.
    void rescheduleTimer();
    void handleAnswer(const HttpResponse& response);
    void applyAnswer(const QByteArray& body);
    void setIntervalSeconds(double seconds);

    std::shared_ptr<HttpClient> m_http;
    ServiceTimer m_timer;
    double m_intervalSeconds = HeartbeatTiming::kInitialIntervalSeconds;
};

} // namespace kindrel
