#include "pairing/PairingService.h"

#include "backend/BackendEndpoints.h"
#include "credentials/KeychainManager.h"
#include "credentials/StableDeviceId.h"
#include "daemon/DaemonClient.h"
#include "pairing/PairingAnswers.h"
#include "platform/AppInfo.h"
#include "foundation/Log.h"
#include "platform/Preferences.h"

#include <QPointer>

namespace kindrel {

namespace {

// The stable identifier's prefix that may be logged; the whole value never is.
constexpr qsizetype kLoggedIdPrefixLength = 8;

QUrl urlOrThrow(const BackendEndpoint& endpoint) {
    const std::optional<QUrl> url = endpoint.url();
    if (!url)
        throw PairingError::networkError(PairingMessage::invalidUrl);
    return *url;
}

HttpRequest jsonRequest(const BackendEndpoint& endpoint, const QUrl& url, nlohmann::json body) {
    HttpRequest request;
    request.method = endpoint.method;
    request.url = url;
    request.jsonBody = std::move(body);
    return request;
}

// Sends the request; a request without any HTTP answer fails with the networkError that
// names the transport failure.
QCoro::Task<HttpResponse> sendForPairing(HttpClient& client, HttpRequest request) {
    try {
        co_return co_await client.send(std::move(request));
    } catch (const HttpTransportError& error) {
        throw PairingError::networkError(networkErrorMessage(error));
    }
}

} // namespace

QCoro::Task<PairingPreviewResponse> PairingService::previewPairing(QString code) {
    const BackendEndpoint endpoint = BackendEndpoint::pairPreview();
    const QUrl url = urlOrThrow(endpoint);
    HttpRequest request =
        jsonRequest(endpoint, url, PairingPreviewRequest{code.toUpper()}.encode());
    log::pairing.info(QStringLiteral("POST /api/family/pair/preview"));
    const HttpResponse response = co_await sendForPairing(m_previewHttp, std::move(request));
    PreviewOutcome outcome = mapPreviewAnswer(response.statusCode, response.body);
    throwIfFailure(outcome);
    co_return std::get<PairingPreviewResponse>(std::move(outcome));
}

QCoro::Task<PairingResult> PairingService::pairDevice(QString code, QString deviceName) {
    // Made before anything is sent; the conflict retry reuses it.
    const QString deviceToken = generateDeviceToken();
    const QString stableDeviceId = co_await resolveStableDeviceId(
        [] { return DaemonClient::shared().requestStableDeviceId(); });
    KeychainManager::shared().save(stableDeviceId, CredentialKey::stableDeviceId); // best effort
    log::pairing.info(QStringLiteral("Pairing with stable device ID prefix: %1")
                          .arg(stableDeviceId.left(kLoggedIdPrefixLength)));

    const AppInfoValues& info = AppInfo::current();
    PairDeviceRequest body{code.toUpper(), deviceToken, QStringLiteral("macos"), info.osVersionText,
                           info.version,   deviceName,  stableDeviceId};
    const PairDeviceResponse response = co_await sendPairRequest(std::move(body));

    // The token reaches the store only once the backend has accepted it.
    if (!KeychainManager::shared().save(deviceToken, CredentialKey::deviceToken))
        throw PairingError::storageError(PairingMessage::failedToStoreDeviceToken);
    Preferences::set(PreferenceKeys::deviceId, response.deviceId);
    co_return PairingResult{response, stableDeviceId};
}

// Sends the pair request and, when the answer asks for it, the identical request once more
// marked as a retry; the last answer decides.
QCoro::Task<PairDeviceResponse> PairingService::sendPairRequest(PairDeviceRequest body) {
    const BackendEndpoint endpoint = BackendEndpoint::pairDevice();
    const QUrl url = urlOrThrow(endpoint);
    const nlohmann::json encoded = body.encode();
    bool isRetry = false;
    while (true) {
        log::pairing.info(QStringLiteral("POST /api/devices/pair%1")
                              .arg(isRetry ? QStringLiteral(" (retry)") : QString()));
        const HttpResponse response =
            co_await sendForPairing(m_http, jsonRequest(endpoint, url, encoded));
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
    const std::optional<QString> deviceToken =
        KeychainManager::shared().load(CredentialKey::deviceToken);
    const qint64 deviceId = Preferences::value(PreferenceKeys::deviceId);
    if (!deviceToken || deviceId < 1)
        co_return;
    const std::optional<QUrl> url = BackendEndpoint::memberProfile(deviceId).url();
    if (!url)
        co_return;

    HttpRequest request;
    request.method = BackendEndpoint::memberProfile(deviceId).method;
    request.url = *url;
    request.headers = {{"Authorization", "Bearer " + deviceToken->toUtf8()}};

    QPointer<PairingService> self(this);
    HttpResponse response;
    try {
        response = co_await m_http.send(std::move(request));
    } catch (const HttpTransportError& error) {
        log::pairing.error(
            QStringLiteral("Failed to fetch member profile: %1").arg(error.description()));
        co_return;
    }
    if (!self || response.statusCode != 200)
        co_return;

    MemberProfile profile;
    try {
        profile = MemberProfile::decode(response.body);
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
