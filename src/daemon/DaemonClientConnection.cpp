#include "daemon/DaemonClient.h"

#include "daemon/DaemonClientHooks.h"
#include "daemon/DaemonSocket.h"
#include "daemon/DaemonSubscription.h"
#include "platform/Log.h"
#include "platform/Signposts.h"
#include "platform/TimeScale.h"

#include <algorithm>

namespace kindrel {

using namespace DaemonClientTiming;

void DaemonClient::connect() {
    if (m_isConnected)
        return;
    log::daemonClient.info(QStringLiteral("Connecting to daemon"));
    Signposts::event(QStringLiteral("DaemonConnectInitiated"));
    openSubscription();
    // A fallback that is already pending keeps its time: the earliest one starts the services.
    if (!m_deferredServicesFallback.isActive())
        m_deferredServicesFallback.start(scaled(kDeferredServicesFallback));
}

void DaemonClient::openSubscription() {
    // One subscription at a time: a previous one has ended by now, or is given up here.
    if (m_subscription) {
        m_subscription->disconnect(this);
        m_subscription->deleteLater();
    }
    m_subscription = new DaemonSubscription(m_socketPath, this);
    QObject::connect(m_subscription, &DaemonSubscription::subscribed, this,
                     &DaemonClient::handleSubscribed);
    QObject::connect(m_subscription, &DaemonSubscription::failed, this,
                     &DaemonClient::handleSubscriptionFailure);
    QObject::connect(m_subscription, &DaemonSubscription::lineReceived, this,
                     &DaemonClient::handleMessage);
    QObject::connect(m_subscription, &DaemonSubscription::disconnected, this,
                     &DaemonClient::handleDisconnect);
    m_subscription->start();
}

void DaemonClient::handleSubscribed() {
    m_isConnected = true;
    m_reconnectDelay = kFirstReconnectDelay;
    assign(m_status, QStringLiteral("Connected"));
    log::daemonClient.info(QStringLiteral("Connected to daemon"));
}

void DaemonClient::handleSubscriptionFailure() {
    assign(m_status, QStringLiteral("Daemon not running"));
    scheduleReconnect();
}

void DaemonClient::handleDisconnect() {
    const auto published = m_changes.batch();
    m_isConnected = false;
    assign(m_isLoading, false);
    finishTransition();
    assign(m_isTampered, false);
    assign(m_isCaptivePortal, false);
    assign(m_isTailscaleBlockingCaptive, false);
    assign(m_status, QStringLiteral("Disconnected"));
    scheduleReconnect();
}

void DaemonClient::scheduleReconnect() {
    m_reconnect.start(scaled(m_reconnectDelay)); // replaces a pending reconnect
    m_reconnectDelay = std::min(2 * m_reconnectDelay, kMaxReconnectDelay);
}

void DaemonClient::stop() {
    for (QTimer* timer : {&m_reconnect, &m_deferredServicesFallback, &m_safetyTimeout})
        timer->stop();
    delete m_subscription; // wakes the reader and waits for its thread to end
    // One-shot exchanges and probes on the thread pool give up too; the application object
    // waits for the pool when it is destroyed.
    stopSocketWaits();
}

void DaemonClient::startDeferredServices() {
    if (m_hasStartedDeferredServices)
        return;
    m_hasStartedDeferredServices = true;
    m_deferredServicesFallback.stop();
    log::daemonClient.info(QStringLiteral("Starting deferred services"));
    m_hooks->startDeferredServices();
}

} // namespace kindrel
