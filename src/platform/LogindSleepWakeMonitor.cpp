#include "platform/LogindSleepWakeMonitor.h"

#include "foundation/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <chrono>

namespace kindrel {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

const QString kDBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// How long logind waits for delay locks before it sleeps anyway, until it says otherwise: its
// default (InhibitDelayMaxSec=5).
constexpr std::chrono::milliseconds kDefaultSleepDelayLimit{5000};

} // namespace

LogindSleepWakeMonitor::LogindSleepWakeMonitor(const QDBusConnection& bus, QObject* parent)
    : SleepWakeMonitor(parent)
    , m_bus(bus)
    , m_sleepDelayLimit(kDefaultSleepDelayLimit) {
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &LogindSleepWakeMonitor::releaseSleepDelay);
}

void LogindSleepWakeMonitor::start() {
    if (m_isListening)
        return;
    if (!m_bus.isConnected()) {
        log::app.info(QStringLiteral("No system bus: sleep and wake will not be reported"));
        return;
    }
    m_isListening =
        m_bus.connect(kLogindService, kLogindPath, kLogindManager,
                      QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    if (m_isListening)
        requestSleepDelay();
}

LogindSleepWakeMonitor::~LogindSleepWakeMonitor() {
    if (m_isListening)
        m_bus.disconnect(kLogindService, kLogindPath, kLogindManager,
                         QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWakeMonitor::onPrepareForSleep(bool start) {
    if (start) {
        m_isPreparingForSleep = true;
        emit willSleep();
        if (sleepHoldCount() == 0)
            releaseSleepDelay();
        else
            m_releaseTimer.start(m_sleepDelayLimit); // logind's own clock: not scaled
        return;
    }
    m_isPreparingForSleep = false;
    releaseSleepDelay(); // still held only when the sleep was cancelled while a hold was on
    emit didWake();
    requestSleepDelay();
}

void LogindSleepWakeMonitor::sleepHoldsReleased() {
    if (m_isPreparingForSleep)
        releaseSleepDelay();
}

void LogindSleepWakeMonitor::requestSleepDelay() {
    if (holdsSleepDelay() || m_isRequestingDelay)
        return;
    readSleepDelayLimit(); // logind may have restarted with another limit
    m_isRequestingDelay = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Kindrel")
         << QStringLiteral("Telling the family the device goes to sleep")
         << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                m_isRequestingDelay = false;
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // No logind or no permission: sleep simply is not delayed. A lock granted while
                // the machine is already going to sleep would only hold it up, so it is dropped.
                if (reply.isValid() && !m_isPreparingForSleep)
                    m_sleepDelay = reply.value();
            });
}

void LogindSleepWakeMonitor::releaseSleepDelay() {
    m_releaseTimer.stop();
    m_sleepDelay = QDBusUnixFileDescriptor();
}

// logind's InhibitDelayMaxUSec: holding the lock longer would not hold the machine.
void LogindSleepWakeMonitor::readSleepDelayLimit() {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kDBusProperties,
                                                       QStringLiteral("Get"));
    call << kLogindManager << QStringLiteral("InhibitDelayMaxUSec");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                bool isNumber = false;
                const qulonglong micros =
                    reply.isValid() ? reply.value().variant().toULongLong(&isNumber) : 0;
                if (isNumber)
                    m_sleepDelayLimit = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::microseconds(micros));
            });
}

} // namespace kindrel
