// "Connect": the pairing itself, the daemon configuration, and the hand-over to the services
// that run while paired.

#include "pairing/PairingViewModel.h"

#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "pairing/PairingHooks.h"
#include "pairing/PairingService.h"
#include "foundation/ErrorDescription.h"
#include "platform/Preferences.h"

namespace kindrel {

namespace {

// The model whose pairing runs; held weakly, its task keeps it alive.
std::weak_ptr<PairingViewModel> g_pairingInProgress;

// Marks the model's pairing as the running one for as long as the guard lives.
class PairingInProgress {
public:
    explicit PairingInProgress(const std::shared_ptr<PairingViewModel>& model) {
        g_pairingInProgress = model;
    }
    ~PairingInProgress() { g_pairingInProgress.reset(); }
    PairingInProgress(const PairingInProgress&) = delete;
    PairingInProgress& operator=(const PairingInProgress&) = delete;
};

QString protectionNotEnabled(const std::exception_ptr& failure) {
    return QStringLiteral("Pairing succeeded but protection could not be enabled: ") +
           errorDescription(failure);
}

} // namespace

std::shared_ptr<PairingViewModel> PairingViewModel::pairingInProgress() {
    return g_pairingInProgress.lock();
}

QCoro::Task<void> PairingViewModel::confirmPairing() {
    // One pairing at a time, in this window and in the whole app: a double click, or a second
    // window opened while the first one's pairing finishes, must not register the device
    // twice, nor let one attempt's end clear the daemon hold of the other.
    if (!isCodeComplete() || m_isLoading || pairingInProgress())
        co_return;
    const auto keepAlive = shared_from_this();
    const PairingInProgress running(keepAlive);
    PairingService& pairing = PairingService::shared();
    setIsLoading(true);
    setError(std::nullopt);
    DaemonClient::shared().setPairingInProgress(true);
    std::optional<QString> memberName;
    if (const auto* confirmation = m_step.as<PairingStep::Confirmation>())
        memberName = confirmation->preview.memberName;

    pairing.hooks().willReplaceCredentials();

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

    co_await pairing.hooks().didPair();
    setStep(PairingStep::success(
        memberName.value_or(result->response.profileName.value_or(QStringLiteral("profile")))));
    setIsLoading(false);
}

void PairingViewModel::failPairing(const std::exception_ptr& failure) {
    setError(errorDescription(failure));
    setIsLoading(false);
    DaemonClient::shared().setPairingInProgress(false);
    PairingService::shared().hooks().didFailPairing();
}

QCoro::Task<void> PairingViewModel::configureDaemon(PairingResult result) {
    const PairDeviceResponse& answer = result.response;
    Preferences::set(PreferenceKeys::pairedDeviceName, m_deviceName);
    DaemonCommand::Configure values;
    values.configCode = answer.configCode;
    values.deviceId = answer.deviceId;
    values.deviceToken =
        CredentialStore::shared().load(CredentialKey::deviceToken).value_or(QString());
    values.profileName = answer.profileName.value_or(kDefaultProfileName);
    values.memberType = answer.memberType;
    values.stableDeviceId = result.stableDeviceId;
    values.deviceConfigCode = answer.deviceConfigCode;
    values.deviceDohUrl = answer.deviceDohUrl;

    DaemonClient& daemon = DaemonClient::shared();
    std::exception_ptr failure;
    try {
        co_await daemon.configure(values);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        setDnsInfo(protectionNotEnabled(failure));
    } else {
        Preferences::set(PreferenceKeys::deviceConfigCode, answer.deviceConfigCode);
        Preferences::set(PreferenceKeys::deviceDohUrl, answer.deviceDohUrl);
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
