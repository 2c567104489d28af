/*
 * Counts sleep holds: a live hold stands for one increment of the monitor's counter, and the
 * release that brings it to zero calls sleepHoldsReleased().
 */
#include "platform/SleepWakeMonitor.h"

#include <utility>

namespace kindrel {

SleepHold::SleepHold(SleepHold&& other) noexcept
    : m_monitor(std::exchange(other.m_monitor, nullptr)) {}

SleepHold& SleepHold::operator=(SleepHold&& other) noexcept {
    if (this != &other) {
        release();
        m_monitor = std::exchange(other.m_monitor, nullptr);
    }
    return *this;
}

void SleepHold::release() {
    // The pointer is cleared before the call, so a second release, such as the destructor's,
    // counts nothing down twice.
    if (SleepWakeMonitor* monitor = std::exchange(m_monitor, nullptr))
        monitor->releaseHold();
}

SleepHold SleepWakeMonitor::holdSleep() {
    ++m_sleepHolds;
    return SleepHold(this);
}

void SleepWakeMonitor::releaseHold() {
    if (--m_sleepHolds == 0)
        sleepHoldsReleased();
}

} // namespace kindrel
