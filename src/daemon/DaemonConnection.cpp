#include "daemon/DaemonConnection.h"

#include "daemon/DaemonClientTiming.h"
#include "daemon/DaemonSocket.h"
#include "daemon/DaemonStateSteps.h"
#include "daemon/DaemonSubscription.h"
#include "foundation/Log.h"
#include "foundation/Signposts.h"
#include "foundation/TimeScale.h"

namespace kindrel {

using namespace DaemonClientTiming;

DaemonConnection::DaemonConnection(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_reconnectDelay(kFirstReconnectDelay) {
    for (QTimer* timer : {&m_safetyTimeout, &m_reconnect, &m_deferredServicesFallback})
        timer->setSingleShot(true);
    connect(&m_safetyTimeout, &QTimer::timeout, this, &DaemonConnection::safetyTimedOut);
    connect(&m_reconnect, &QTimer::timeout, this, &DaemonConnection::openSubscription);
    connect(&m_deferredServicesFallback, &QTimer::timeout, this,
            &DaemonConnection::deferredServicesDue);
}

DaemonConnection::~DaemonConnection() {
    // Stop the reader before the members its signals would reach are gone.
    delete m_subscription;
}

void DaemonConnection::open() {
    if (m_isConnected)
        return;
    log::daemonClient.info(QStringLiteral("Connecting to daemon"));
    Signposts::event(QStringLiteral("DaemonConnectInitiated"));
    openSubscription();
    // A fallback that is already pending keeps its time: the earliest one starts the services.
    if (!m_deferredServicesFallback.isActive())
        m_deferredServicesFallback.start(scaled(kDeferredServicesFallback));
}

void DaemonConnection::openSubscription() {
    // One subscription at a time: a previous one has ended by now, or is given up here.
    if (m_subscription) {
        m_subscription->disconnect(this);
        m_subscription->deleteLater();
    }
    m_subscription = new DaemonSubscription(m_socketPath, this);
    connect(m_subscription, &DaemonSubscription::subscribed, this,
            &DaemonConnection::handleSubscribed);
    connect(m_subscription, &DaemonSubscription::failed, this, &DaemonConnection::handleFailure);
    connect(m_subscription, &DaemonSubscription::lineReceived, this,
            &DaemonConnection::lineReceived);
    connect(m_subscription, &DaemonSubscription::disconnected, this,
            &DaemonConnection::handleDisconnect);
    m_subscription->start();
}

void DaemonConnection::handleSubscribed() {
    m_isConnected = true;
    m_reconnectDelay = kFirstReconnectDelay;
    emit subscribed();
}

void DaemonConnection::handleFailure() {
    emit subscriptionFailed();
    scheduleReconnect();
}

void DaemonConnection::handleDisconnect() {
    m_isConnected = false;
    emit disconnected();
    scheduleReconnect();
}

void DaemonConnection::scheduleReconnect() {
    m_reconnect.start(scaled(m_reconnectDelay)); // replaces a pending reconnect
    m_reconnectDelay = DaemonStateSteps::nextReconnectDelay(m_reconnectDelay);
}

void DaemonConnection::stop() {
    for (QTimer* timer : {&m_reconnect, &m_deferredServicesFallback, &m_safetyTimeout})
        timer->stop();
    delete m_subscription; // wakes the reader and waits for its thread to end
    // One-shot exchanges and probes on the thread pool give up too; the application object
    // waits for the pool when it is destroyed.
    stopSocketWaits();
}

void DaemonConnection::awaitCompletion(std::optional<std::uint64_t> transitionId) {
    m_activeTransitionId = transitionId;
    m_safetyTimeout.start(scaled(kSafetyTimeout));
}

void DaemonConnection::finishTransition() {
    m_activeTransitionId.reset();
    m_safetyTimeout.stop();
}

void DaemonConnection::noteStatus() {
    if (!m_hasReceivedFirstStatus) {
        m_hasReceivedFirstStatus = true;
        Signposts::event(QStringLiteral("FirstDaemonStatus"));
    }
}

bool DaemonConnection::claimDeferredServices() {
    if (m_hasStartedDeferredServices)
        return false;
    m_hasStartedDeferredServices = true;
    m_deferredServicesFallback.stop();
    log::daemonClient.info(QStringLiteral("Starting deferred services"));
    return true;
}

} // namespace kindrel
