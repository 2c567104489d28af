#pragma once

#include "daemon/DaemonClientTiming.h"
#include "daemon/DaemonConnection.h"
#include "daemon/DaemonProtocol.h"
#include "daemon/DaemonState.h"
#include "daemon/DaemonStateCache.h"
#include "foundation/ChangePublisher.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace kindrel {

class DaemonClientHooks;

namespace DaemonStateSteps {
struct Step;
}

// The application's one client of the filtering daemon. It mirrors the daemon's state into a
// DaemonState value, runs protection transitions and sends the maintenance and update commands;
// the connection keeps the subscription open. Every input goes through the pure steps of
// DaemonStateSteps, and the client carries out what they return. Lives on the main thread.
// changed() is published once per update, after every field of it is assigned and the
// preferences it touches are written (one status, one event, one command's outcome), and only
// when some value changed.
class DaemonClient : public QObject {
    Q_OBJECT
public:
    // connect() below is the daemon link's; QObject's stays usable on the client.
    using QObject::connect;

    // The process-wide instance, created on first use.
    static DaemonClient& shared();

    // A fresh client for the socket of the current configuration, with the cached state restored.
    DaemonClient();
    ~DaemonClient() override;

    // The daemon as shown now.
    const DaemonState& state() const { return m_state; }
    // The subscription, the transition in flight and the deferred services, for diagnostics.
    const DaemonConnection& connection() const { return m_connection; }
    QString socketPath() const { return m_connection.socketPath(); }

    // The application's reactions at the fixed points of the daemon link; not owned, must
    // outlive the client. Null restores the default (unpaired, no reactions).
    void setHooks(DaemonClientHooks* hooks);

    // Set by the pairing window while it configures the daemon; suppresses the
    // self-reconfiguration of an unconfigured daemon.
    bool isPairingInProgress() const { return m_isPairingInProgress; }
    void setPairingInProgress(bool value) { m_isPairingInProgress = value; }

    // Opens the subscription (reconnecting on its own from then on) and arms the fallback
    // that starts the deferred services when no status comes.
    void connect();
    // At quit: closes the subscription, stops the timers and ends every wait on the daemon
    // socket, in this client's exchanges and everyone else's, so nothing holds the process.
    void stop();

    // Applies one status record, as the subscription delivers it.
    void applyStatus(const DaemonStatus& status);
    // One-shot status query; failures show "Daemon unavailable". Never throws.
    QCoro::Task<void> refreshStatus();
    // At quit: writes the cache timestamp now, while the cache mirrors the daemon.
    void refreshCacheTimestamp();

    // Protection transitions. Each completes once the daemon has accepted the command and
    // throws when the exchange fails or the daemon rejects it.
    QCoro::Task<void> enable();
    QCoro::Task<void> disable();

    // Hands the daemon a pairing ("configure"; the DNS server and the backend's API base come
    // from the configuration). Once the daemon has accepted it, the client shows it as
    // configured with the given profile name and member type. Throws when the exchange fails
    // or the daemon rejects it.
    QCoro::Task<void> configure(DaemonCommand::Configure values);
    // Re-sends this computer's pairing to a daemon that has lost it, then enables protection.
    // Logs its failures and never throws.
    QCoro::Task<void> reconfigureDaemon(QString configCode, QString deviceToken, qint64 deviceId,
                                        QString profileName, std::optional<QString> memberType);

    // Maintenance and update commands; each throws DaemonError (or the JSON reader's error)
    // when the exchange fails or the daemon rejects the command.
    QCoro::Task<void> flushDNS();
    QCoro::Task<void> checkUpdate();
    QCoro::Task<void> installUpdate();
    QCoro::Task<void> setAutoInstall(bool autoInstall);
    QCoro::Task<void> setUpdateChannel(QString channel);
    QCoro::Task<void> clearDaemonCredentials();
    QCoro::Task<QString> requestStableDeviceId();

signals:
    void changed();

private:
    // Shows the step's state and carries out its effects (see DaemonStateSteps::Effects).
    void apply(const DaemonStateSteps::Step& step);
    void publish(const DaemonState& next) { m_changes.assign(m_state, next); }

    void handleLine(const QString& line);
    void handleEvent(const DaemonEvent& event);
    void startDeferredServices();
    void refreshStatusSoon();
    QCoro::Task<void> beginTransition(const char* command, QString statusText);
    // Sends the command and fails with the daemon's message unless the reply is "ok".
    QCoro::Task<DaemonResponse> sendAccepted(nlohmann::json command);

    DaemonState m_state;
    ChangePublisher m_changes{[this] { emit changed(); }};
    DaemonClientHooks* m_hooks;
    bool m_isPairingInProgress = false;
    DaemonStateCache m_cache;
    // Last: stopped first, before the members its signals reach.
    DaemonConnection m_connection;
};

} // namespace kindrel
