#pragma once

class QObject;

namespace kindrel {

class SleepWakeMonitor;

// What the machine's sleep does to the reporting. Each runs as a task of `context`, started
// once the current handler has returned.

// Before sleep, a goodbye heartbeat ("device_sleeping"); the machine waits for it (within the
// system's limit) through a hold on `monitor`'s coming sleep, taken at the call.
void sayGoodbyeBeforeSleep(QObject* context, SleepWakeMonitor& monitor);

// After wake, an immediate catch-up beat.
void catchUpAfterWake(QObject* context);

} // namespace kindrel
