#pragma once

#include "backend/BackendEndpoints.h"
#include "backend/HttpClient.h"
#include "foundation/Log.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kindrel {

// The per-request limit of every reporting service's HTTPS client.
inline constexpr std::chrono::seconds kDeviceClientTimeout{15};

// What a device-authenticated request needs, read afresh from the stores for every request:
// "deviceId" from the preferences and the "deviceToken" credential.
struct DeviceCredentials {
    qint64 deviceId = 0;
    QString deviceToken;

    // nullopt when the device id is 0 or less (or missing) or the token is missing: the
    // caller then sends nothing and logs its own "missing credentials" line.
    static std::optional<DeviceCredentials> read();
};

// A request to the endpoint: its method and URL, and the body (HttpClient adds "Content-Type:
// application/json" for it). nullopt when the URL cannot be formed.
std::optional<HttpRequest> endpointRequest(const BackendEndpoint& endpoint,
                                           std::optional<nlohmann::json> body = std::nullopt);

// A request to a device endpoint: the endpoint's method and URL, "Authorization: Bearer" with
// the device token, the body (HttpClient adds "Content-Type: application/json" for it) and
// the default 60 s time-out. nullopt when the URL cannot be formed.
std::optional<HttpRequest> deviceRequest(const BackendEndpoint& endpoint,
                                         const DeviceCredentials& credentials,
                                         std::optional<nlohmann::json> body = std::nullopt);

// How a service words a request that failed: "<prefix>: <the failure's description>" at
// `level` in the service's category.
struct RequestFailureLog {
    const Logger& log; // one of the app's loggers, which live as long as the program
    LogLevel level;
    QString prefix;

    void write(const std::exception& failure) const;
};

// Sends the request through the service's client. The client is shared with the task, so it
// outlives a service that goes away while the request is in flight; the caller checks that
// it still exists before it touches its state. A request that fails in transport is logged
// as `failureLog` says and gives nullopt.
QCoro::Task<std::optional<HttpResponse>> sendDeviceRequest(std::shared_ptr<HttpClient> client,
                                                           HttpRequest request,
                                                           RequestFailureLog failureLog);

} // namespace kindrel
