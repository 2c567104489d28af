#include "flows/ServiceCoordinator.h"

#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "daemon/DaemonTransport.h"
#include "flows/Unpairing.h"
#include "foundation/InstallPoint.h"
#include "foundation/Log.h"
#include "foundation/TaskStarter.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "platform/PushRegistration.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"

#include <QScopeGuard>

#include <utility>

namespace kindrel {

ServiceCoordinator& ServiceCoordinator::shared() {
    static ServiceCoordinator* instance = new ServiceCoordinator; // lives as long as the process
    return *instance;
}

void ServiceCoordinator::install(DaemonClient& daemon) {
    daemon.setHooks(&shared());
    PairingService::shared().setHooks(&shared());
}

void ServiceCoordinator::install() {
    install(DaemonClient::shared());
}

bool ServiceCoordinator::isAppPaired() const {
    return PairingService::shared().isPaired();
}

// Runs with the status's fields assigned: the member-profile trigger, the restore of a pairing
// only the daemon knows, and the self-reconfiguration of a daemon that lost the app's pairing.
// Each condition reads the values as they stand now; the tasks start after the status is done.
void ServiceCoordinator::reconcilePairing(DaemonClient& daemon, const DaemonStatus& status) {
    PairingService& pairing = PairingService::shared();

    if (daemon.state().isConfigured && pairing.isPaired() && !daemon.state().memberType &&
        !Preferences::contains(PreferenceKeys::memberType))
        pairing.fetchMemberProfileSoon();

    if (daemon.state().isConfigured && !pairing.isPaired() && status.profileName) {
        if (unpairGeneration() != 0)
            adoptDaemonPairingOnceConfirmed(daemon);
        else
            adoptDaemonPairing(*status.profileName);
    }

    // While a revocation or an unpair runs, the daemon reports itself unconfigured because it
    // has just dropped the pairing the app is about to erase.
    if (!daemon.state().isConfigured && pairing.isPaired() && !daemon.isPairingInProgress() &&
        m_reconfigurationHolds == 0 && !isUnpairing())
        reconfigureLostDaemon(daemon);
}

void ServiceCoordinator::adoptDaemonPairing(const QString& profileName) {
    PairingService::shared().restoreFromDaemon(profileName);
    startReporting();
}

// After an unpair, a status the daemon wrote before it forgot the pairing may still arrive
// (the subscription and the one-shot exchanges are separate connections, and a status query
// may have been in flight). Such a status would pair the computer again, so the pairing is
// only adopted from the answer to a query asked and answered with no unpair in between.
// Statuses that arrive while a query runs ask for one more round once it has been answered.
void ServiceCoordinator::adoptDaemonPairingOnceConfirmed(DaemonClient& daemon) {
    m_isConfirmationWanted = true;
    if (m_isConfirmingDaemonPairing)
        return;
    m_isConfirmingDaemonPairing = true;
    startTask(
        this,
        [this, socketPath = daemon.socketPath()]() -> QCoro::Task<void> {
            const auto done = qScopeGuard([this] { m_isConfirmingDaemonPairing = false; });
            while (std::exchange(m_isConfirmationWanted, false)) {
                const int generation = unpairGeneration();
                const std::optional<DaemonStatus> current = co_await queryStatus(socketPath);
                if (PairingService::shared().isPaired())
                    co_return;
                if (isUnpairing() || generation != unpairGeneration())
                    continue; // the answer may predate an unpair
                if (current && current->state != QLatin1String("unconfigured") &&
                    current->profileName) {
                    adoptDaemonPairing(*current->profileName);
                    co_return;
                }
                log::pairing.info(QStringLiteral(
                    "Not restoring pairing state: the daemon no longer reports a pairing"));
            }
        },
        logFailure(log::pairing, QStringLiteral("Pairing restore")));
}

ServiceCoordinator::ReconfigurationHold::ReconfigurationHold() {
    ++shared().m_reconfigurationHolds;
}

void ServiceCoordinator::ReconfigurationHold::release() {
    if (std::exchange(m_isHeld, false))
        --shared().m_reconfigurationHolds;
}

void ServiceCoordinator::reconfigureLostDaemon(DaemonClient& daemon) {
    CredentialStore& keychain = CredentialStore::shared();
    const auto configCode = keychain.load(CredentialKey::configCode);
    const auto deviceToken = keychain.load(CredentialKey::deviceToken);
    if (!configCode || !deviceToken)
        return;
    const qint64 deviceId = Preferences::value(PreferenceKeys::deviceId);
    const QString profileName =
        PairingService::shared().profileName().value_or(kDefaultProfileName);
    const auto memberType = Preferences::stored(PreferenceKeys::memberType);
    log::daemonClient.info(
        QStringLiteral("Daemon unconfigured but GUI is paired \u2014 reconfiguring"));
    DaemonClient* client = &daemon; // startTask starts nothing once the client is gone
    startTask(
        client,
        [client, configCode = *configCode, deviceToken = *deviceToken, deviceId, profileName,
         memberType]() -> QCoro::Task<void> {
            return client->reconfigureDaemon(configCode, deviceToken, deviceId, profileName,
                                             memberType);
        },
        logFailure(log::daemonClient, QStringLiteral("Reconfiguration")));
}

void ServiceCoordinator::startDeferredServices() {
    startReporting();
    PairingService& pairing = PairingService::shared();
    if (pairing.isPaired())
        pairing.fetchMemberProfileSoon();
}

void ServiceCoordinator::startReporting() {
    AppHeartbeatService::shared().start();
    ScreenTimeService::shared().startPolling();
}

void ServiceCoordinator::willReplaceCredentials() {
    AppHeartbeatService::shared().stop();
    ScreenTimeService::shared().stopPolling();
}

QCoro::Task<void> ServiceCoordinator::didPair() {
    // The launch has said already when there is no push service to register with.
    if (PushRegistration& push = InstallPoint<PushRegistration>::instance();
        push.hasPushTransport())
        push.registerForRemoteNotifications();
    PushTokenService& pushToken = PushTokenService::shared();
    pushToken.setEnabled(true);
    // The backend accepted the current token, if ever, for the previous pairing's device.
    pushToken.forgetUploadedToken();
    co_await pushToken.uploadTokenIfNeeded();
    startReporting();
}

// A computer that was paired before and still is (the pair request failed before replacing
// anything) reports again under that pairing. One left unpaired, never paired or having lost
// its pairing to a configuration code that could not be stored, is not restarted.
void ServiceCoordinator::didFailPairing() {
    if (PairingService::shared().isPaired())
        startReporting();
}

} // namespace kindrel
