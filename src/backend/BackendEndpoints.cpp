/*
 * Pairs each backend call with its HTTP method and path, then joins the path to a base URL on
 * demand. The factories only fill in the two fields; the configuration is read when url() is
 * called, and a bad URL shows up there as nullopt.
 */
#include "backend/BackendEndpoints.h"

#include "foundation/AppConfig.h"

namespace kindrel {

namespace {

// The operation carries its own leading slash: id 42 with "/heartbeat" gives
// "/api/devices/42/heartbeat".
QString devicePath(qint64 deviceId, const char* operation) {
    return QStringLiteral("/api/devices/") + QString::number(deviceId) + QLatin1String(operation);
}

} // namespace

BackendEndpoint BackendEndpoint::pairPreview() {
    return {"POST", QStringLiteral("/api/family/pair/preview")};
}

BackendEndpoint BackendEndpoint::pairDevice() {
    return {"POST", QStringLiteral("/api/devices/pair")};
}

BackendEndpoint BackendEndpoint::memberProfile(qint64 deviceId) {
    return {"GET", devicePath(deviceId, "/member/profile")};
}

BackendEndpoint BackendEndpoint::heartbeat(qint64 deviceId) {
    return {"POST", devicePath(deviceId, "/heartbeat")};
}

BackendEndpoint BackendEndpoint::uploadPushToken(qint64 deviceId) {
    return {"PUT", devicePath(deviceId, "/push-token")};
}

BackendEndpoint BackendEndpoint::deletePushToken(qint64 deviceId) {
    return {"DELETE", devicePath(deviceId, "/push-token")};
}

BackendEndpoint BackendEndpoint::screenTimeStatus() {
    return {"GET", QStringLiteral("/api/device/screen-time/status")};
}

std::optional<QUrl> BackendEndpoint::url() const {
    return urlFrom(AppConfig::current().backendBaseUrl);
}

std::optional<QUrl> BackendEndpoint::urlFrom(const QString& baseUrl) const {
    QString base = baseUrl;
    // The path begins with "/", so every trailing slash of the base goes, or the joined URL would
    // contain a double one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString text = base + path;
    // checkBackendUrl() returns a description of the problem, so an empty string means the joined
    // URL is accepted.
    if (!AppConfig::checkBackendUrl(text).isEmpty())
        return std::nullopt;
    return QUrl(text, QUrl::StrictMode);
}

} // namespace kindrel
