/*
 * Builds the three backend requests of pairing and sends each over one of two clients, so the
 * preview can have a shorter limit than the others. Preview and pair share one helper that builds,
 * logs and sends; the member profile takes the device-request path because it carries credentials.
 * On either path a request that cannot be built ends as nullopt before anything is sent.
 */
#include "backend/PairingRequests.h"

#include "backend/BackendEndpoints.h"
#include "foundation/Log.h"

namespace kindrel {

namespace {

// Sends the endpoint's request with the JSON body and no credentials, after its log line.
QCoro::Task<std::optional<HttpResponse>> sendUnauthenticated(std::shared_ptr<HttpClient> client,
                                                             BackendEndpoint endpoint,
                                                             nlohmann::json body,
                                                             QString logSuffix) {
    // Built before the log line is written, so the log names only requests that are handed to the
    // client.
    std::optional<HttpRequest> request = endpointRequest(endpoint, std::move(body));
    if (!request)
        co_return std::nullopt;
    log::pairing.info(QStringLiteral("%1 %2%3").arg(QString::fromLatin1(endpoint.method),
                                                    endpoint.path, logSuffix));
    // The client is a by-value parameter, so the coroutine keeps it alive until the answer is in,
    // even if the PairingRequests object is gone by then. Nothing is caught here: an
    // HttpTransportError passes to the awaiting caller.
    co_return co_await client->send(std::move(*request));
}

} // namespace

PairingRequests::PairingRequests()
    : m_client(std::make_shared<HttpClient>(PairingTiming::kClientTimeout))
    , m_previewClient(std::make_shared<HttpClient>(PairingTiming::kPreviewClientTimeout)) {}

QCoro::Task<std::optional<HttpResponse>> PairingRequests::preview(nlohmann::json body) {
    return sendUnauthenticated(m_previewClient, BackendEndpoint::pairPreview(), std::move(body),
                               QString());
}

QCoro::Task<std::optional<HttpResponse>> PairingRequests::pair(nlohmann::json body, bool isRetry) {
    return sendUnauthenticated(m_client, BackendEndpoint::pairDevice(), std::move(body),
                               isRetry ? QStringLiteral(" (retry)") : QString());
}

QCoro::Task<std::optional<HttpResponse>>
PairingRequests::memberProfile(DeviceCredentials credentials) {
    std::optional<HttpRequest> request =
        deviceRequest(BackendEndpoint::memberProfile(credentials.deviceId), credentials);
    if (!request)
        co_return std::nullopt;
    co_return co_await sendDeviceRequest(
        m_client, std::move(*request),
        {log::pairing, LogLevel::Error, QStringLiteral("Failed to fetch member profile")});
}

} // namespace kindrel
