#include "platform/SleepWakeMonitor.h"

#include "platform/LogindSleepWakeMonitor.h"

#include <utility>

namespace kindrel {

namespace {
SleepWakeMonitor* g_sleepWakeMonitorOverride = nullptr;
}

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
    if (SleepWakeMonitor* monitor = std::exchange(m_monitor, nullptr))
        monitor->releaseHold();
}

SleepWakeMonitor& SleepWakeMonitor::shared() {
    if (g_sleepWakeMonitorOverride)
        return *g_sleepWakeMonitorOverride;
    static auto* platform = new LogindSleepWakeMonitor; // lives as long as the process
    return *platform;
}

void SleepWakeMonitor::overrideSharedForTesting(SleepWakeMonitor* monitor) {
    g_sleepWakeMonitorOverride = monitor;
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
