#pragma once

#include "daemon/DaemonProtocol.h"
#include "platform/ChangePublisher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kindrel {

class DaemonClientHooks;
class DaemonSubscription;

// The waits of the daemon link; each runs through scaled().
namespace DaemonClientTiming {
using namespace std::chrono_literals;
inline constexpr std::chrono::seconds kSafetyTimeout = 45s;           // protection transition
inline constexpr std::chrono::seconds kFirstReconnectDelay = 3s;      // also after a subscribe
inline constexpr std::chrono::seconds kMaxReconnectDelay = 30s;       // doubling stops here
inline constexpr std::chrono::seconds kDeferredServicesFallback = 5s; // after connect()
inline constexpr std::chrono::seconds kUpToDateDisplay = 5s;          // "update_up_to_date"
inline constexpr std::chrono::seconds kCachedStateMaxAge = 3600s;     // restored at construction
inline constexpr std::chrono::seconds kCacheTimestampRefresh = 60s;   // an unchanged cache's age
} // namespace DaemonClientTiming

// The application's one client of the filtering daemon. It keeps the subscription to the
// daemon open, mirrors the daemon's state into observable properties, runs protection
// transitions and sends the maintenance and update commands. Lives on the main thread.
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

    // Observable properties.
    bool isEnabled() const { return m_isEnabled; }
    bool isConfigured() const { return m_isConfigured; }
    QString status() const { return m_status; }
    bool isLoading() const { return m_isLoading; }
    bool isTampered() const { return m_isTampered; }
    bool isManuallyDisabled() const { return m_isManuallyDisabled; }
    bool isCaptivePortal() const { return m_isCaptivePortal; }
    bool isTailscaleBlockingCaptive() const { return m_isTailscaleBlockingCaptive; }
    std::optional<QString> profileName() const { return m_profileName; }
    std::optional<QString> updateAvailable() const { return m_updateAvailable; }
    std::optional<double> updateProgress() const { return m_updateProgress; }
    bool isUpdating() const { return m_isUpdating; }
    bool isUpToDate() const { return m_isUpToDate; }
    std::optional<QString> memberType() const { return m_memberType; }
    std::optional<QString> configCode() const { return m_configCode; }
    QString updateChannel() const { return m_updateChannel; }
    UpdateLifecycle updateLifecycle() const { return m_updateLifecycle; }
    std::optional<QString> updateReleaseNotes() const { return m_updateReleaseNotes; }
    std::optional<std::int64_t> lastUpdateCheck() const { return m_lastUpdateCheck; }
    std::optional<std::int64_t> nextUpdateCheck() const { return m_nextUpdateCheck; }
    bool autoInstall() const { return m_autoInstall; }
    bool isUpdateMandatory() const { return m_isUpdateMandatory; }

    // The application's reactions at the fixed points of the daemon link; not owned, must
    // outlive the client. Null restores the default (unpaired, no reactions).
    void setHooks(DaemonClientHooks* hooks);

    // Internal state, readable for diagnostics.
    bool isPairingInProgress() const { return m_isPairingInProgress; }
    // Set by the pairing window while it configures the daemon; suppresses the
    // self-reconfiguration of an unconfigured daemon.
    void setPairingInProgress(bool value) { m_isPairingInProgress = value; }
    std::optional<std::uint64_t> activeTransitionId() const { return m_activeTransitionId; }
    bool isSafetyTimeoutPending() const { return m_safetyTimeout.isActive(); }
    QString socketPath() const { return m_socketPath; }
    bool isConnected() const { return m_isConnected; }
    bool isReconnectPending() const { return m_reconnect.isActive(); }
    std::chrono::seconds reconnectDelay() const { return m_reconnectDelay; }
    bool hasStartedDeferredServices() const { return m_hasStartedDeferredServices; }
    bool isDeferredServicesFallbackPending() const { return m_deferredServicesFallback.isActive(); }
    bool hasReceivedFirstStatus() const { return m_hasReceivedFirstStatus; }

    // Opens the subscription (reconnecting on its own from then on) and arms the fallback
    // that starts the deferred services when no status comes.
    void connect();
    // At quit: closes the subscription, stops the timers and ends every wait on the daemon
    // socket, in this client's exchanges and everyone else's, so nothing holds the process.
    void stop();

    // Status application.
    void handleMessage(const QString& line);
    void applyStatus(const DaemonStatus& status);
    // One-shot status query; failures show "Daemon unavailable". Never throws.
    QCoro::Task<void> refreshStatus();
    // At quit: writes the cache timestamp now, so the restore window counts from the end of
    // the run, but only while the cache mirrors the daemon (see isCacheCurrent); a cache of a
    // daemon not heard from keeps its true age.
    void refreshCacheTimestamp();

    // Protection transitions. Each completes once the daemon has accepted the command and
    // throws when the exchange fails or the daemon rejects it.
    QCoro::Task<void> enable();
    QCoro::Task<void> disable();

    // One event from the subscription, in arrival order.
    void handleEvent(const QString& event, const std::optional<QString>& detail,
                     std::optional<std::uint64_t> transitionId, std::optional<bool> mandatory);

    // Hands the daemon a pairing ("configure"; the DNS server and the backend's API base come
    // from the configuration). Once the daemon has accepted it, the client shows it as
    // configured with the given profile name and member type. Throws when the exchange fails
    // or the daemon rejects it.
    QCoro::Task<void> configure(DaemonCommand::Configure values);
    // Re-sends this Mac's pairing to a daemon that has lost it, then enables protection.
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

    // One-shot exchanges on this client's socket.
    QCoro::Task<QString> sendRaw(QByteArray requestLine);
    QCoro::Task<DaemonResponse> sendCommand(nlohmann::json command);

signals:
    void changed();

private:
    // The one setter of every observable property (see ChangePublisher).
    template <typename T, typename V> void assign(T& field, V&& value) {
        m_changes.assign(field, std::forward<V>(value));
    }

    // Connection lifecycle.
    void openSubscription();
    void handleSubscribed();
    void handleSubscriptionFailure();
    void handleDisconnect();
    void scheduleReconnect();
    void startDeferredServices();

    void restoreCachedState();
    void saveCachedState();
    // The open subscription has delivered a status (the daemon pushes every change there), or
    // a status was applied within the refresh period.
    bool isCacheCurrent() const;
    void clearCachedState();
    void forgetPairing(const QString& statusText);
    void startSafetyTimeout();
    void refreshStatusSoon();
    void applyStatusText(const QString& state);
    QCoro::Task<void> beginTransition(const char* command, QString statusText);
    bool acceptsCompletion(const QString& event, std::optional<std::uint64_t> transitionId) const;
    void finishTransition();
    void handleProtectionEvent(const QString& event, const std::optional<QString>& detail,
                               std::optional<std::uint64_t> transitionId);
    void handleConditionEvent(const QString& event);
    void handleUpdateEvent(const QString& event, const std::optional<QString>& detail,
                           std::optional<bool> mandatory);
    void handleMemberTypeChanged(const std::optional<QString>& detail);
    void handleDeviceRevoked();
    void handleSafetyTimeout();
    // Sends the command and fails with the daemon's message unless the reply is "ok".
    QCoro::Task<DaemonResponse> sendAccepted(nlohmann::json command);

    // Observable properties.
    bool m_isEnabled = false;
    bool m_isConfigured = false;
    QString m_status = QStringLiteral("Connecting...");
    bool m_isLoading = false;
    bool m_isTampered = false;
    bool m_isManuallyDisabled = false;
    bool m_isCaptivePortal = false;
    bool m_isTailscaleBlockingCaptive = false;
    std::optional<QString> m_profileName;
    std::optional<QString> m_updateAvailable;
    std::optional<double> m_updateProgress;
    bool m_isUpdating = false;
    bool m_isUpToDate = false;
    std::optional<QString> m_memberType;
    std::optional<QString> m_configCode;
    QString m_updateChannel = QStringLiteral("stable");
    UpdateLifecycle m_updateLifecycle = UpdateLifecycle::unknown;
    std::optional<QString> m_updateReleaseNotes;
    std::optional<std::int64_t> m_lastUpdateCheck;
    std::optional<std::int64_t> m_nextUpdateCheck;
    bool m_autoInstall = true;
    bool m_isUpdateMandatory = false;

    ChangePublisher m_changes{[this] { emit changed(); }};
    DaemonClientHooks* m_hooks;

    // Internal state.
    bool m_isPairingInProgress = false;
    std::optional<std::uint64_t> m_activeTransitionId;
    QTimer m_safetyTimeout;
    QString m_socketPath;
    bool m_isConnected = false;
    QTimer m_reconnect;
    std::chrono::seconds m_reconnectDelay;
    bool m_hasStartedDeferredServices = false;
    bool m_hasReceivedFirstStatus = false;
    // Started by every applied status; invalid until the first.
    QElapsedTimer m_sinceStatusApplied;
    QTimer m_deferredServicesFallback;
    QPointer<DaemonSubscription> m_subscription;
};

} // namespace kindrel
