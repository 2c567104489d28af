#pragma once

#include "reporting/PeriodicReportingService.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kindrel {

namespace HeartbeatTiming {
using namespace std::chrono_literals;
inline constexpr double kInitialIntervalSeconds = 60;       // until the backend sets another
inline constexpr std::chrono::seconds kGoodbyeTimeout = 5s; // the computer is about to sleep
} // namespace HeartbeatTiming

// Tells the family backend at a regular interval that the app runs and what it sees of the
// daemon; the backend's answer may change the interval and the member type, and is the
// occasion to retry a pending push token. Sends a goodbye before the system sleeps. Lives on
// the main thread; starting, stopping and every interval change emit changed().
class AppHeartbeatService : public PeriodicReportingService {
    Q_OBJECT
public:
    static AppHeartbeatService& shared();

    // A fresh service (tests); the app uses shared().
    AppHeartbeatService();

    // Running: the periodic timer is present.
    using PeriodicReportingService::isRunning;
    // How long until the next periodic beat; absent while stopped.
    std::optional<std::chrono::milliseconds> timeToNextBeat() const { return timeToNextReport(); }

    // Starts the periodic heartbeat, with an immediate beat, when paired and not running.
    using PeriodicReportingService::start;
    // Stops the heartbeat until the next start(); answers still on their way change nothing.
    using PeriodicReportingService::stop;

    // One beat and the handling of its answer. Logs its own failures; never throws. An answer
    // that comes after the heartbeat stopped is dropped; one to a beat sent while stopped (a
    // probe push) is handled but leaves the timer absent.
    QCoro::Task<void> sendBeat() { return report(); }
    // The beat after a wake, sent only while the heartbeat runs; the next periodic beat then
    // comes one full interval later.
    QCoro::Task<void> sendCatchUpBeat();
    // One best-effort goodbye; only its outcome is logged. Never throws.
    QCoro::Task<void> sendGoodbye(QString reason);

private:
    BackendEndpoint endpoint(const DeviceCredentials& credentials) const override;
    QCoro::Task<std::optional<nlohmann::json>> body() const override;
    // First retries a pending push token, then takes the interval and the member type.
    QCoro::Task<void> acceptAnswer(QByteArray body, quint64 run) override;
    void applyAnswer(const QByteArray& body);
};

} // namespace kindrel
