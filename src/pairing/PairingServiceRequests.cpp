#include "pairing/PairingService.h"

#include "credentials/CredentialStore.h"
#include "credentials/StableDeviceId.h"
#include "daemon/DaemonClient.h"
#include "foundation/Log.h"
#include "pairing/PairingAnswers.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"

#include <QPointer>

namespace kindrel {

namespace {

// The stable identifier's prefix that may be logged; the whole value never is.
constexpr qsizetype kLoggedIdPrefixLength = 8;

// The answer to a pairing request. A request that could not be formed or got no HTTP answer
// fails with the networkError that says so.
QCoro::Task<HttpResponse> answerOrThrow(QCoro::Task<std::optional<HttpResponse>> request) {
    std::optional<HttpResponse> response;
    try {
        response = co_await std::move(request);
    } catch (const HttpTransportError& error) {
        throw PairingError::networkError(networkErrorMessage(error));
    }
    if (!response)
        throw PairingError::networkError(PairingMessage::invalidUrl);
    co_return std::move(*response);
}

} // namespace

QCoro::Task<PairingPreviewResponse> PairingService::previewPairing(QString code) {
    // The body is made before the co_await: GCC 12 destroys a temporary that holds an allocated
    // string twice when it stands in a co_await's full expression.
    nlohmann::json body = PairingPreviewRequest{code.toUpper()}.encode();
    const HttpResponse response = co_await answerOrThrow(m_requests.preview(std::move(body)));
    PreviewOutcome outcome = mapPreviewAnswer(response.statusCode, response.body);
    throwIfFailure(outcome);
    co_return std::get<PairingPreviewResponse>(std::move(outcome));
}

QCoro::Task<PairingResult> PairingService::pairDevice(QString code, QString deviceName) {
    // Made before anything is sent; the conflict retry reuses it.
    const QString deviceToken = generateDeviceToken();
    const QString stableDeviceId = co_await resolveStableDeviceId(
        [] { return DaemonClient::shared().requestStableDeviceId(); });
    CredentialStore::shared().save(stableDeviceId, CredentialKey::stableDeviceId); // best effort
    log::pairing.info(QStringLiteral("Pairing with stable device ID prefix: %1")
                          .arg(stableDeviceId.left(kLoggedIdPrefixLength)));

    const AppInfoValues& info = AppInfo::current();
    PairDeviceRequest body{code.toUpper(), deviceToken, QStringLiteral("macos"), info.osVersionText,
                           info.version,   deviceName,  stableDeviceId};
    const PairDeviceResponse response = co_await sendPairRequest(std::move(body));

    // The token reaches the store only once the backend has accepted it.
    if (!CredentialStore::shared().save(deviceToken, CredentialKey::deviceToken))
        throw PairingError::storageError(PairingMessage::failedToStoreDeviceToken);
    Preferences::set(PreferenceKeys::deviceId, response.deviceId);
    co_return PairingResult{response, stableDeviceId};
}

// Sends the pair request and, when the answer asks for it, the identical request once more
// marked as a retry; the last answer decides.
QCoro::Task<PairDeviceResponse> PairingService::sendPairRequest(PairDeviceRequest body) {
    const nlohmann::json encoded = body.encode();
    bool isRetry = false;
    while (true) {
        const HttpResponse response = co_await answerOrThrow(m_requests.pair(encoded, isRetry));
        PairOutcome outcome = mapPairAnswer(response.statusCode, response.body, isRetry);
        if (std::holds_alternative<RetryPairRequest>(outcome)) {
            isRetry = true;
            continue;
        }
        throwIfFailure(outcome);
        co_return std::get<PairDeviceResponse>(std::move(outcome));
    }
}

QCoro::Task<void> PairingService::fetchMemberProfile() {
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials)
        co_return;
    QPointer<PairingService> self(this);
    const std::optional<HttpResponse> response = co_await m_requests.memberProfile(*credentials);
    if (!self || !response || response->statusCode != 200)
        co_return;

    MemberProfile profile;
    try {
        profile = MemberProfile::decode(response->body);
    } catch (const JsonReadError& error) {
        log::pairing.error(QStringLiteral("Failed to fetch member profile: %1")
                               .arg(QString::fromUtf8(error.what())));
        co_return;
    }

    // One publication, after the preferences the views read are written.
    const auto published = m_changes.batch();
    Preferences::set(PreferenceKeys::memberFirstName, profile.firstName);
    if (profile.familyName)
        Preferences::set(PreferenceKeys::memberFamilyName, *profile.familyName);
    assign(m_memberFirstName, profile.firstName);
    assign(m_familyName, profile.familyName);
    // A member type from the pairing, the daemon or the heartbeat outranks the age group.
    if (!Preferences::contains(PreferenceKeys::memberType)) {
        updateMemberType(profile.ageGroup);
        log::pairing.info(QStringLiteral("Set memberType from ageGroup: %1").arg(profile.ageGroup));
    }
    log::pairing.info(QStringLiteral("Member profile fetched: %1").arg(profile.firstName));
}

} // namespace kindrel
