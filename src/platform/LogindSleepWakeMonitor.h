#pragma once

#include "platform/SleepWakeMonitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include <chrono>

namespace kindrel {

// Sleep and wake from systemd-logind: its PrepareForSleep(true) signal on the system bus is
// will-sleep, PrepareForSleep(false) is did-wake. Only signals sent by logind's own bus name
// count, so another program on the bus cannot fake a sleep.
//
// While awake the monitor holds a logind "delay" inhibitor lock, so the machine waits after
// announcing sleep: will-sleep handlers send a goodbye over the network, and without the lock
// the machine may be asleep before it leaves. The lock is released once the handlers have run
// and every SleepHold they took is released, but no later than logind waits for delay locks
// (its InhibitDelayMaxUSec), and taken again on wake.
//
// Without a bus (no system bus in containers and minimal sessions) the monitor never fires.
class LogindSleepWakeMonitor final : public SleepWakeMonitor {
    Q_OBJECT
public:
    explicit LogindSleepWakeMonitor(const QDBusConnection& bus = QDBusConnection::systemBus(),
                                    QObject* parent = nullptr);
    ~LogindSleepWakeMonitor() override;

    // Listens to PrepareForSleep and takes the delay lock; says so in the log when there is no
    // bus to listen on.
    void start() override;

    // Whether PrepareForSleep is being listened to.
    bool isListening() const { return m_isListening; }
    // Whether the delay lock is held right now.
    bool holdsSleepDelay() const { return m_sleepDelay.isValid(); }
    // The longest the lock is held after will-sleep: logind's limit once it has told it.
    std::chrono::milliseconds sleepDelayLimit() const { return m_sleepDelayLimit; }

protected:
    void sleepHoldsReleased() override;

private slots:
    void onPrepareForSleep(bool start);

private:
    void requestSleepDelay();
    void releaseSleepDelay();
    void readSleepDelayLimit();

    QDBusConnection m_bus;
    std::chrono::milliseconds m_sleepDelayLimit;
    bool m_isListening = false;
    bool m_isPreparingForSleep = false;
    bool m_isRequestingDelay = false;
    QDBusUnixFileDescriptor m_sleepDelay; // closing the descriptor releases the lock
    QTimer m_releaseTimer;
};

} // namespace kindrel
