#include "platform/SleepWakeMonitor.h"

#include "platform/LogindSleepWakeMonitor.h"

namespace kindrel {

namespace {
SleepWakeMonitor* g_override = nullptr;
}

SleepWakeMonitor& SleepWakeMonitor::shared() {
    if (g_override)
        return *g_override;
    static auto* platform = new LogindSleepWakeMonitor; // lives as long as the process
    return *platform;
}

void SleepWakeMonitor::overrideSharedForTesting(SleepWakeMonitor* monitor) {
    g_override = monitor;
}

} // namespace kindrel
