#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kindrel {

// Every call the app makes to the family backend, in the order a device's life uses them.
// The paths are fixed; the base is the configured backend URL.
struct BackendEndpoint {
    QByteArray method;
    QString path; // begins with "/"

    static BackendEndpoint pairPreview();                    // POST, no credentials
    static BackendEndpoint pairDevice();                     // POST, no credentials
    static BackendEndpoint memberProfile(qint64 deviceId);   // GET, bearer token
    static BackendEndpoint heartbeat(qint64 deviceId);       // POST, bearer token
    static BackendEndpoint uploadPushToken(qint64 deviceId); // PUT, bearer token
    static BackendEndpoint deletePushToken(qint64 deviceId); // DELETE, bearer token
    static BackendEndpoint screenTimeStatus();               // GET, bearer token

    // AppConfig::current().backendBaseUrl + path; nullopt when that is no valid URL or
    // breaks the https-only rule (the callers' "Invalid URL").
    std::optional<QUrl> url() const;
    std::optional<QUrl> urlFrom(const QString& baseUrl) const;
};

} // namespace kindrel
