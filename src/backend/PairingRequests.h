#pragma once

#include "backend/DeviceRequest.h"
#include "backend/HttpClient.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kindrel {

// Per-request limits of the pairing requests' two HTTPS clients (scaled).
namespace PairingTiming {
using namespace std::chrono_literals;
inline constexpr std::chrono::seconds kClientTimeout = 30s;        // pair, member profile
inline constexpr std::chrono::seconds kPreviewClientTimeout = 10s; // preview
} // namespace PairingTiming

// The backend requests of pairing, each to its endpoint under the configured backend URL. The
// preview and the pair request carry a JSON body and no credentials (the device has none
// yet); the member-profile request carries the device's. Each gives the backend's HTTP answer
// whatever its status: what a status means is the caller's.
class PairingRequests {
public:
    PairingRequests();

    // Logs the request ("POST /api/family/pair/preview", "POST /api/devices/pair", with
    // " (retry)" when `isRetry`) and sends it. nullopt, with nothing logged or sent, when the
    // configured backend URL forms no valid URL for the endpoint. Throws HttpTransportError
    // when the request gets no HTTP answer.
    QCoro::Task<std::optional<HttpResponse>> preview(nlohmann::json body);
    QCoro::Task<std::optional<HttpResponse>> pair(nlohmann::json body, bool isRetry);

    // Asks for the paired member's profile. nullopt when nothing was sent (no valid URL) or
    // no HTTP answer came; the latter is logged as "Failed to fetch member profile: <the
    // failure's description>" (Pairing).
    QCoro::Task<std::optional<HttpResponse>> memberProfile(DeviceCredentials credentials);

private:
    // Shared with the requests in flight, which may outlive their sender.
    std::shared_ptr<HttpClient> m_client;        // pair, member profile
    std::shared_ptr<HttpClient> m_previewClient; // preview
};

} // namespace kindrel
