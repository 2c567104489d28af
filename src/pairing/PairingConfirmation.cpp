// "Connect": the pairing itself, the daemon configuration and the restart of the reporting
// services.

#include "pairing/PairingViewModel.h"

#include "credentials/KeychainManager.h"
#include "daemon/DaemonClient.h"
#include "daemon/DaemonError.h"
#include "pairing/PairingKeys.h"
#include "pairing/PairingService.h"
#include "platform/AppConfig.h"
#include "platform/ErrorDescription.h"
#include "platform/Preferences.h"
#include "platform/PushRegistration.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"

namespace kindrel {

namespace {

QString protectionNotEnabled(const std::exception_ptr& failure) {
    return QStringLiteral("Pairing succeeded but protection could not be enabled: ") +
           errorDescription(failure);
}

void startReportingServices() {
    AppHeartbeatService::shared().start();
    ScreenTimeService::shared().startPolling();
}

} // namespace

QCoro::Task<void> PairingViewModel::confirmPairing() {
    if (!isCodeComplete())
        co_return;
    const auto keepAlive = shared_from_this();
    PairingService& pairing = PairingService::shared();
    setIsLoading(true);
    setError(std::nullopt);
    DaemonClient::shared().setPairingInProgress(true);
    std::optional<QString> memberName;
    if (const auto* confirmation = m_step.as<PairingStep::Confirmation>())
        memberName = confirmation->preview.memberName;

    // Nothing reports with the old credentials while they are being replaced.
    AppHeartbeatService::shared().stop();
    ScreenTimeService::shared().stopPolling();

    std::optional<PairingResult> result;
    std::exception_ptr failure;
    try {
        result = co_await pairing.pairDevice(pairingCode(m_characters), m_deviceName);
        pairing.saveCredentials(result->response, memberName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failPairing(failure);
        co_return;
    }

    // From here on nothing fails the pairing: the daemon's answers only change dnsInfo.
    co_await pairing.fetchMemberProfile();
    co_await configureDaemon(*result);

    PushRegistration::shared().registerForRemoteNotifications();
    PushTokenService& pushToken = PushTokenService::shared();
    pushToken.setEnabled(true);
    // The backend accepted the current token, if ever, for the previous pairing's device.
    pushToken.forgetUploadedToken();
    co_await pushToken.uploadTokenIfNeeded();

    startReportingServices();
    setStep(PairingStep::success(
        memberName.value_or(result->response.profileName.value_or(QStringLiteral("profile")))));
    setIsLoading(false);
}

// Reporting resumes after a failed attempt: a Mac that was paired before keeps reporting under
// the pairing it still has. One left unpaired (never paired, or undone because the configuration
// code could not be stored) stays quiet, as both services check the pairing first.
void PairingViewModel::failPairing(const std::exception_ptr& failure) {
    setError(errorDescription(failure));
    setIsLoading(false);
    DaemonClient::shared().setPairingInProgress(false);
    startReportingServices();
}

QCoro::Task<void> PairingViewModel::configureDaemon(PairingResult result) {
    const PairDeviceResponse& answer = result.response;
    Preferences::setString(PairingKeys::pairedDeviceName, m_deviceName);
    const AppConfig& config = AppConfig::current();
    DaemonCommand::Configure values;
    values.configCode = answer.configCode;
    values.deviceId = answer.deviceId;
    values.deviceToken =
        KeychainManager::shared().load(CredentialKey::deviceToken).value_or(QString());
    values.server = config.dnsServerHost;
    values.apiBase = config.backendBaseUrl + QStringLiteral("/api");
    values.profileName = answer.profileName.value_or(QStringLiteral("Protected Device"));
    values.memberType = answer.memberType;
    values.stableDeviceId = result.stableDeviceId;
    values.deviceConfigCode = answer.deviceConfigCode;
    values.deviceDohUrl = answer.deviceDohUrl;

    DaemonClient& daemon = DaemonClient::shared();
    std::exception_ptr failure;
    try {
        const DaemonResponse reply = co_await daemon.sendCommand(DaemonCommand::configure(values));
        if (!reply.isOk())
            throw DaemonError::commandFailed(reply.failureMessage());
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        setDnsInfo(protectionNotEnabled(failure));
    } else {
        daemon.setIsConfigured(true);
        daemon.setProfileName(values.profileName);
        daemon.setMemberType(answer.memberType);
        if (answer.memberType)
            Preferences::setString(PairingKeys::memberType, *answer.memberType);
        Preferences::setOptionalString(PairingKeys::deviceConfigCode, answer.deviceConfigCode);
        Preferences::setOptionalString(PairingKeys::deviceDohUrl, answer.deviceDohUrl);
        co_await enableProtection();
    }
    daemon.setPairingInProgress(false);
}

QCoro::Task<void> PairingViewModel::enableProtection() {
    std::exception_ptr failure;
    try {
        co_await DaemonClient::shared().enable();
    } catch (...) {
        failure = std::current_exception();
    }
    setDnsInfo(failure ? protectionNotEnabled(failure)
                       : QStringLiteral("Activating protection..."));
}

} // namespace kindrel
