#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kindrel::sim {

// The calls of the backend interface, named for scripting and in the request log.
enum class Endpoint {
    preview,
    pair,
    memberProfile,
    heartbeat,
    pushTokenUpload,
    pushTokenDelete,
    screenTimeStatus,
};

// "preview", "pair", "member_profile", "heartbeat", "push_token_upload",
// "push_token_delete", "screen_time_status".
std::string endpointName(Endpoint endpoint);
std::optional<Endpoint> endpointNamed(const std::string& name);

// Which call a request is, by method and path; deviceId is set for the paths that carry one.
struct Route {
    Endpoint endpoint;
    std::optional<std::int64_t> deviceId;
};
std::optional<Route> routeFor(const QByteArray& method, const QString& path);

} // namespace kindrel::sim
