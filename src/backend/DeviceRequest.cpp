/*
 * Carries a device call from stored credentials to an answer: read() fetches id and token,
 * deviceRequest() builds on endpointRequest() and adds the bearer header, and sendDeviceRequest()
 * awaits the client. Each step reports failure as nullopt.
 */
#include "backend/DeviceRequest.h"

#include "credentials/CredentialStore.h"
#include "platform/Preferences.h"

namespace kindrel {

std::optional<DeviceCredentials> DeviceCredentials::read() {
    const qint64 deviceId = Preferences::value(PreferenceKeys::deviceId);
    // Checked first, so without a usable id the credential store is not asked at all.
    if (deviceId <= 0)
        return std::nullopt;
    std::optional<QString> deviceToken = CredentialStore::shared().load(CredentialKey::deviceToken);
    if (!deviceToken)
        return std::nullopt;
    return DeviceCredentials{deviceId, std::move(*deviceToken)};
}

std::optional<HttpRequest> endpointRequest(const BackendEndpoint& endpoint,
                                           std::optional<nlohmann::json> body) {
    const std::optional<QUrl> url = endpoint.url();
    if (!url)
        return std::nullopt;
    HttpRequest request;
    request.method = endpoint.method;
    request.url = *url;
    request.jsonBody = std::move(body);
    return request;
}

std::optional<HttpRequest> deviceRequest(const BackendEndpoint& endpoint,
                                         const DeviceCredentials& credentials,
                                         std::optional<nlohmann::json> body) {
    std::optional<HttpRequest> request = endpointRequest(endpoint, std::move(body));
    // This assigns the whole header list, so any header added earlier would be lost.
    if (request)
        request->headers = {{"Authorization", "Bearer " + credentials.deviceToken.toUtf8()}};
    return request;
}

void RequestFailureLog::write(const std::exception& failure) const {
    log.write(level, QStringLiteral("%1: %2").arg(prefix, QString::fromUtf8(failure.what())));
}

// The parameters are taken by value so that they live in the coroutine's frame while it is
// suspended.
QCoro::Task<std::optional<HttpResponse>> sendDeviceRequest(std::shared_ptr<HttpClient> client,
                                                           HttpRequest request,
                                                           RequestFailureLog failureLog) {
    try {
        // An HTTP error status such as 404 is still a response and is returned here; only an
        // exception leads to nullopt.
        co_return co_await client->send(std::move(request));
    } catch (const std::exception& failure) {
        failureLog.write(failure);
    }
    co_return std::nullopt;
}

} // namespace kindrel
