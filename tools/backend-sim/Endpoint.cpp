/*
 * Sorts requests into backend calls and translates calls to and from their text names. routeFor
 * compares the fixed paths first, then tries one pattern for the paths that carry a device id, and
 * gives nullopt when method and path fit no call. The two name functions read one table in
 * opposite directions, so what one writes the other accepts.
 */
#include "Endpoint.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace kindrel::sim {

namespace {

// A new Endpoint value needs a row here and a larger array length; without the row its name comes
// out empty and scripts cannot select it.
constexpr std::array<std::pair<Endpoint, const char*>, 7> kNames{{
    {Endpoint::preview, "preview"},
    {Endpoint::pair, "pair"},
    {Endpoint::memberProfile, "member_profile"},
    {Endpoint::heartbeat, "heartbeat"},
    {Endpoint::pushTokenUpload, "push_token_upload"},
    {Endpoint::pushTokenDelete, "push_token_delete"},
    {Endpoint::screenTimeStatus, "screen_time_status"},
}};

} // namespace

std::string endpointName(Endpoint endpoint) {
    for (const auto& [value, name] : kNames) {
        if (value == endpoint)
            return name;
    }
    return {};
}

std::optional<Endpoint> endpointNamed(const std::string& name) {
    for (const auto& [value, text] : kNames) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

std::optional<Route> routeFor(const QByteArray& method, const QString& path) {
    if (method == "POST" && path == u"/api/family/pair/preview")
        return Route{Endpoint::preview, std::nullopt};
    if (method == "POST" && path == u"/api/devices/pair")
        return Route{Endpoint::pair, std::nullopt};
    if (method == "GET" && path == u"/api/device/screen-time/status")
        return Route{Endpoint::screenTimeStatus, std::nullopt};

    // "/api/devices/<decimal id>/<call>"; an id that is not a plain decimal number is no route.
    static const QRegularExpression devicePath(
        QStringLiteral("^/api/devices/([0-9]{1,18})/(member/profile|heartbeat|push-token)$"));
    const auto match = devicePath.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    // Cannot overflow: the pattern allows at most 18 digits, below the 64-bit limit of about
    // 9.2e18. Leading zeros pass, so "007" becomes id 7.
    const std::int64_t deviceId = match.captured(1).toLongLong();
    const QString call = match.captured(2);
    if (call == u"member/profile" && method == "GET")
        return Route{Endpoint::memberProfile, deviceId};
    if (call == u"heartbeat" && method == "POST")
        return Route{Endpoint::heartbeat, deviceId};
    if (call == u"push-token" && method == "PUT")
        return Route{Endpoint::pushTokenUpload, deviceId};
    if (call == u"push-token" && method == "DELETE")
        return Route{Endpoint::pushTokenDelete, deviceId};
    return std::nullopt;
}

} // namespace kindrel::sim
