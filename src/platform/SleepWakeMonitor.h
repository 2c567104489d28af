#pragma once

#include <QObject>
#include <QPointer>

namespace kindrel {

class SleepWakeMonitor;

// Keeps the machine from going to sleep while its holder finishes what it started on
// will-sleep (a goodbye sent over the network). Taken from a will-sleep handler with
// SleepWakeMonitor::holdSleep(); let go by release() or by its destruction. The platform caps
// how long sleep can wait, whatever is held.
class SleepHold {
public:
    SleepHold() = default;
    ~SleepHold() { release(); }
    SleepHold(SleepHold&& other) noexcept;
    SleepHold& operator=(SleepHold&& other) noexcept;
    SleepHold(const SleepHold&) = delete;
    SleepHold& operator=(const SleepHold&) = delete;

    void release();

private:
    friend class SleepWakeMonitor;
    explicit SleepHold(SleepWakeMonitor* monitor)
        : m_monitor(monitor) {}

    QPointer<SleepWakeMonitor> m_monitor;
};

// Tells the app when the machine is about to sleep and when it has woken. Signals arrive on
// the main thread. A test double simply emits them.
class SleepWakeMonitor : public QObject {
    Q_OBJECT
public:
    // Begins reporting. The app calls it while it launches, with the other observers it sets up,
    // so that a monitor made earlier says nothing before then.
    virtual void start() {}

    // A hold on the coming sleep, for a will-sleep handler whose work goes on after it returns.
    SleepHold holdSleep();
    // How many holds are not yet released.
    int sleepHoldCount() const { return m_sleepHolds; }

signals:
    void willSleep();
    void didWake();

protected:
    explicit SleepWakeMonitor(QObject* parent = nullptr)
        : QObject(parent) {}

    // The last hold was released.
    virtual void sleepHoldsReleased() {}

private:
    friend class SleepHold;
    void releaseHold();

    int m_sleepHolds = 0;
};

} // namespace kindrel
