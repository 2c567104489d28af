#include "platform/LogindSleepWakeMonitor.h"

#include "platform/Log.h"
#include "platform/TimeScale.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <chrono>

namespace kindrel {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// How long the machine is held after the will-sleep handlers ran: enough for a request they
// started to leave, far below logind's own cap (InhibitDelayMaxSec, 5 s by default).
constexpr std::chrono::milliseconds kSleepDelayAfterHandlers{1000};

} // namespace

LogindSleepWakeMonitor::LogindSleepWakeMonitor(const QDBusConnection& bus, QObject* parent)
    : SleepWakeMonitor(parent)
    , m_bus(bus) {
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &LogindSleepWakeMonitor::releaseSleepDelay);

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
        m_releaseTimer.start(scaled(kSleepDelayAfterHandlers));
        return;
    }
    m_isPreparingForSleep = false;
    releaseSleepDelay(); // still held only when the sleep was cancelled within the grace
    emit didWake();
    requestSleepDelay();
}

void LogindSleepWakeMonitor::requestSleepDelay() {
    if (holdsSleepDelay() || m_isRequestingDelay)
        return;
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

} // namespace kindrel
