#pragma once

#include <QObject>

namespace kindrel {

// Tells the app when the machine is about to sleep and when it has woken. Signals arrive on
// the main thread. A test double simply emits them.
class SleepWakeMonitor : public QObject {
    Q_OBJECT
public:
    // The process-wide monitor: the double a test has put in place, else this platform's
    // monitor (logind on the system bus), made on first use and kept for the life of the process.
    static SleepWakeMonitor& shared();
    // Makes shared() answer the given monitor (not owned); nullptr restores the platform's.
    // Whoever connected to the previous instance stays connected to it.
    static void overrideSharedForTesting(SleepWakeMonitor* monitor);

signals:
    void willSleep();
    void didWake();

protected:
    explicit SleepWakeMonitor(QObject* parent = nullptr)
        : QObject(parent) {}
};

} // namespace kindrel
