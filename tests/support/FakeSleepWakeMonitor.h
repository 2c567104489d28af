#pragma once

#include "platform/SleepWakeMonitor.h"

namespace kindrel::test {

// Announces sleep and wake when the test says so.
class FakeSleepWakeMonitor final : public SleepWakeMonitor {
    Q_OBJECT
public:
    void sleep() { emit willSleep(); }
    void wake() { emit didWake(); }
};

} // namespace kindrel::test
