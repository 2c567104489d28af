#include "daemon/DaemonClient.h"

#include "credentials/KeychainManager.h"
#include "daemon/DaemonClientKeys.h"
#include "daemon/DaemonError.h"
#include "daemon/DaemonSubscription.h"
#include "daemon/DaemonTransport.h"
#include "pairing/PairingService.h"
#include "platform/AppConfig.h"
#include "platform/ErrorDescription.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Signposts.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"

#include <QDateTime>

#include <array>

namespace kindrel {

using namespace DaemonClientTiming;

namespace {

double secondsSince1970() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The states in which a transition is under way; they leave isEnabled as it is.
bool isTransitional(const QString& state) {
    return state == QLatin1String("enabling") || state == QLatin1String("disabling") ||
           state == QLatin1String("switching_server");
}

} // namespace

DaemonClient& DaemonClient::shared() {
    static DaemonClient* instance = new DaemonClient; // lives as long as the process
    return *instance;
}

DaemonClient::DaemonClient()
    : m_socketPath(AppConfig::current().daemonSocket)
    , m_reconnectDelay(kFirstReconnectDelay) {
    for (QTimer* timer : {&m_safetyTimeout, &m_reconnect, &m_deferredServicesFallback})
        timer->setSingleShot(true);
    QObject::connect(&m_safetyTimeout, &QTimer::timeout, this, &DaemonClient::handleSafetyTimeout);
    QObject::connect(&m_reconnect, &QTimer::timeout, this, &DaemonClient::openSubscription);
    QObject::connect(&m_deferredServicesFallback, &QTimer::timeout, this,
                     &DaemonClient::startDeferredServices);
    restoreCachedState();
}

DaemonClient::~DaemonClient() {
    // Stop the reader before the members its signals would reach are gone.
    delete m_subscription;
}

void DaemonClient::restoreCachedState() {
    const double timestamp = Preferences::real(DaemonClientKeys::cachedTimestamp).value_or(0);
    if (timestamp == 0 ||
        secondsSince1970() - timestamp > static_cast<double>(kCachedStateMaxAge.count()))
        return;
    const auto cached = Preferences::string(DaemonClientKeys::cachedConfigCode);
    if (!cached)
        return;
    const auto current = KeychainManager::shared().load(CredentialKey::configCode);
    if (!current || *current != *cached)
        return;
    assign(m_isConfigured,
           Preferences::boolean(DaemonClientKeys::cachedIsConfigured).value_or(false));
    if (m_isConfigured)
        assign(m_status, QStringLiteral("Checking protection..."));
    log::daemonClient.info(
        QStringLiteral("Restored cached state: isConfigured=%1")
            .arg(m_isConfigured ? QStringLiteral("true") : QStringLiteral("false")));
}

void DaemonClient::handleMessage(const QString& line) {
    const DaemonMessage message = classifyDaemonLine(line.toUtf8());
    if (message.event && message.event->event) {
        const DaemonEvent& event = *message.event;
        handleEvent(*event.event, event.detail, event.transitionId, event.mandatory);
    } else if (message.status) {
        applyStatus(*message.status);
    }
}

void DaemonClient::applyStatus(const DaemonStatus& status) {
    // The member type and the cache reach the disk in one write.
    const Preferences::Batch batch;
    const bool transitional = isTransitional(status.state);
    assign(m_isConfigured, status.state != QLatin1String("unconfigured"));
    if (!transitional)
        assign(m_isEnabled, status.state == QLatin1String("enabled"));
    assign(m_isTampered, status.tampered.value_or(false));
    assign(m_isManuallyDisabled, status.manuallyDisabled.value_or(false));
    assign(m_isCaptivePortal, status.captivePortal.value_or(false));
    assign(m_isTailscaleBlockingCaptive, status.tailscaleBlockingCaptive.value_or(false));
    assign(m_profileName, status.profileName);
    assign(m_memberType, status.memberType);
    if (status.memberType)
        Preferences::setString(DaemonClientKeys::memberType, *status.memberType);
    assign(m_configCode, status.configCode);
    assign(m_updateAvailable, status.updateAvailable);
    assign(m_updateChannel, status.updateChannel.value_or(QStringLiteral("stable")));
    assign(m_updateLifecycle, updateLifecycleFromRaw(status.updateStatus));
    assign(m_updateReleaseNotes, status.updateReleaseNotes);
    assign(m_lastUpdateCheck, status.lastUpdateCheck);
    assign(m_nextUpdateCheck, status.nextUpdateCheck);
    assign(m_autoInstall, status.autoInstall.value_or(true));
    assign(m_isUpdateMandatory, status.updateMandatory.value_or(false));
    if (m_updateLifecycle == UpdateLifecycle::installing)
        assign(m_isUpdating, true);
    if (!status.updateAvailable) {
        assign(m_isUpdating, false);
        assign(m_updateProgress, std::nullopt);
    }
    applyPairingReconciliation(status);
    applyStatusText(status.state);
    if (!m_hasReceivedFirstStatus) {
        m_hasReceivedFirstStatus = true;
        Signposts::event(QStringLiteral("FirstDaemonStatus"));
    }
    saveCachedState();
    startDeferredServices();
}

// Brings the application's pairing and the daemon's configuration together: fetches a missing
// member profile, adopts a pairing only the daemon knows, and re-sends the application's
// pairing to a daemon that has lost it.
void DaemonClient::applyPairingReconciliation(const DaemonStatus& status) {
    PairingService& pairing = PairingService::shared();

    if (m_isConfigured && pairing.isPaired() && !m_memberType &&
        !Preferences::contains(DaemonClientKeys::memberType))
        pairing.fetchMemberProfile(); // runs on by itself; nothing waits for it

    if (m_isConfigured && !pairing.isPaired() && status.profileName) {
        pairing.restoreFromDaemon(*status.profileName);
        AppHeartbeatService::shared().start();
        ScreenTimeService::shared().startPolling();
    }

    if (!m_isConfigured && pairing.isPaired() && !m_isPairingInProgress) {
        KeychainManager& keychain = KeychainManager::shared();
        const auto configCode = keychain.load(CredentialKey::configCode);
        const auto deviceToken = keychain.load(CredentialKey::deviceToken);
        if (!configCode || !deviceToken)
            return;
        const qint64 deviceId = Preferences::integer(DaemonClientKeys::deviceId).value_or(0);
        const QString profileName =
            pairing.profileName().value_or(QStringLiteral("Protected Device"));
        const auto memberType = Preferences::string(DaemonClientKeys::memberType);
        log::daemonClient.info(
            QStringLiteral("Daemon unconfigured but GUI is paired \u2014 reconfiguring"));
        // Runs on by itself and logs its own failures; nothing waits for it.
        reconfigureDaemon(*configCode, *deviceToken, deviceId, profileName, memberType);
    }
}

void DaemonClient::applyStatusText(const QString& state) {
    struct Shown {
        const char* state;
        const char* text;
        bool isLoading;
    };
    static constexpr std::array<Shown, 5> shown{{
        {"enabled", "Protected", false},
        {"disabled", "Disabled", false},
        {"enabling", "Enabling...", true},
        {"disabling", "Disabling...", true},
        {"switching_server", "Switching server...", true},
    }};
    for (const Shown& entry : shown) {
        if (state == QLatin1String(entry.state)) {
            assign(m_status, QString::fromLatin1(entry.text));
            assign(m_isLoading, entry.isLoading);
            return;
        }
    }
    if (state == QLatin1String("unconfigured"))
        assign(m_status, PairingService::shared().isPaired() ? QStringLiteral("Reconnecting...")
                                                             : QStringLiteral("Not paired"));
    else
        assign(m_status, state);
    assign(m_isLoading, false);
}

QCoro::Task<void> DaemonClient::refreshStatus() {
    QPointer<DaemonClient> self(this);
    QString reply;
    std::exception_ptr failure;
    try {
        reply = co_await sendRaw(QByteArray(DaemonCommand::kStatusLine));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        log::daemonClient.error(
            QStringLiteral("Status query failed: %1").arg(errorDescription(failure)));
        assign(m_status, QStringLiteral("Daemon unavailable"));
        assign(m_isTampered, false);
        assign(m_isCaptivePortal, false);
        assign(m_isTailscaleBlockingCaptive, false);
        co_return;
    }
    if (const auto status = decodeDaemonStatus(reply.toUtf8()))
        applyStatus(*status);
}

void DaemonClient::saveCachedState() {
    Preferences::setBoolean(DaemonClientKeys::cachedIsConfigured, m_isConfigured);
    Preferences::setString(DaemonClientKeys::cachedConfigCode, m_configCode.value_or(QString()));
    Preferences::setReal(DaemonClientKeys::cachedTimestamp, secondsSince1970());
}

void DaemonClient::clearCachedState() {
    const Preferences::Batch batch;
    Preferences::remove(DaemonClientKeys::cachedIsConfigured);
    Preferences::remove(DaemonClientKeys::cachedConfigCode);
    Preferences::remove(DaemonClientKeys::cachedTimestamp);
}

QCoro::Task<QString> DaemonClient::sendRaw(QByteArray requestLine) {
    return kindrel::sendRaw(m_socketPath, std::move(requestLine));
}

QCoro::Task<DaemonResponse> DaemonClient::sendCommand(nlohmann::json command) {
    return kindrel::sendCommand(m_socketPath, std::move(command));
}

} // namespace kindrel
