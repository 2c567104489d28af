#include "reporting/ServiceTimer.h"

#include "foundation/TimeScale.h"

#include <algorithm>
#include <limits>

namespace kindrel {

namespace {

constexpr double kLargestTimerMs = std::numeric_limits<int>::max();

std::chrono::milliseconds heldInTimerRange(double milliseconds) {
    return std::chrono::milliseconds(
        static_cast<qint64>(std::clamp(milliseconds, 1.0, kLargestTimerMs)));
}

} // namespace

std::chrono::milliseconds repeatingTimerPeriod(double seconds) {
    // Held once before scaling, so the conversion to whole milliseconds cannot overflow, and
    // once after, for a scale above 1.
    const std::chrono::milliseconds unscaled = heldInTimerRange(seconds * 1000.0);
    return heldInTimerRange(static_cast<double>(scaled(unscaled).count()));
}

ServiceTimer::ServiceTimer(std::function<void()> onFire)
    : m_onFire(std::move(onFire)) {}

ServiceTimer::~ServiceTimer() {
    delete m_timer;
}

void ServiceTimer::schedule(double seconds) {
    if (!isPresent())
        ++m_run;
    cancel();
    m_timer = new QTimer;
    m_timer->setInterval(repeatingTimerPeriod(seconds));
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { m_onFire(); });
    m_timer->start();
}

void ServiceTimer::reschedule(double seconds) {
    if (isPresent())
        schedule(seconds);
}

void ServiceTimer::cancel() {
    if (!m_timer)
        return;
    // Deleted later: a firing's handler may be what replaces or cancels its own timer.
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
}

std::optional<std::chrono::milliseconds> ServiceTimer::period() const {
    if (!m_timer)
        return std::nullopt;
    return m_timer->intervalAsDuration();
}

std::optional<std::chrono::milliseconds> ServiceTimer::remainingTime() const {
    if (!m_timer)
        return std::nullopt;
    return m_timer->remainingTimeAsDuration();
}

} // namespace kindrel
