#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kindrel {

class DaemonSubscription;

// The daemon link's lifecycle: the subscription, reopened after every failure and disconnect
// with growing waits (3, 6, 12, 24, then 30 s; back to 3 s once subscribed), the safety
// time-out of the protection transition in flight, and the once-only start of the deferred
// services (by the first status, or by a fallback after open()). Reports what happens through
// its signals and changes no shown state itself. Main thread.
class DaemonConnection : public QObject {
    Q_OBJECT
public:
    explicit DaemonConnection(QString socketPath, QObject* parent = nullptr);
    ~DaemonConnection() override;

    QString socketPath() const { return m_socketPath; }
    bool isConnected() const { return m_isConnected; }
    bool isReconnectPending() const { return m_reconnect.isActive(); }
    std::chrono::seconds reconnectDelay() const { return m_reconnectDelay; }
    std::optional<std::uint64_t> activeTransitionId() const { return m_activeTransitionId; }
    bool isSafetyTimeoutPending() const { return m_safetyTimeout.isActive(); }
    bool hasStartedDeferredServices() const { return m_hasStartedDeferredServices; }
    bool hasReceivedFirstStatus() const { return m_hasReceivedFirstStatus; }
    bool isDeferredServicesFallbackPending() const { return m_deferredServicesFallback.isActive(); }

    // Opens the subscription, unless connected, and arms the deferred-services fallback.
    void open();
    // At quit: closes the subscription, stops the timers and ends every wait on the daemon
    // socket, in every exchange, so nothing holds the process.
    void stop();

    // The daemon accepted a transition: its completion is awaited until the safety time-out.
    void awaitCompletion(std::optional<std::uint64_t> transitionId);
    void finishTransition();

    // A status was applied; the first one is marked as a point of interest.
    void noteStatus();
    // True the first time only: the deferred services start now.
    bool claimDeferredServices();

signals:
    void subscribed();
    void subscriptionFailed();
    void lineReceived(const QString& line);
    void disconnected();
    void safetyTimedOut();
    // The fallback's time has passed without a status.
    void deferredServicesDue();

private:
    void openSubscription();
    void handleSubscribed();
    void handleFailure();
    void handleDisconnect();
    void scheduleReconnect();

    const QString m_socketPath;
    bool m_isConnected = false;
    QTimer m_reconnect;
    std::chrono::seconds m_reconnectDelay;
    std::optional<std::uint64_t> m_activeTransitionId;
    QTimer m_safetyTimeout;
    QTimer m_deferredServicesFallback;
    bool m_hasStartedDeferredServices = false;
    bool m_hasReceivedFirstStatus = false;
    QPointer<DaemonSubscription> m_subscription;
};

} // namespace kindrel
