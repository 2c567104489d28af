#pragma once

#include "backend/HttpTransportError.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kindrel {

// Time-out of a single request unless the caller gives another (the goodbye gives 5 s).
inline constexpr std::chrono::milliseconds kHttpRequestTimeout = std::chrono::seconds(60);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent compact, with "Content-Type: application/json".
    std::optional<nlohmann::json> jsonBody;
    std::chrono::milliseconds timeout = kHttpRequestTimeout;
};

struct HttpResponse {
    int statusCode = 0; // 0: the answer was not an HTTP answer
    QByteArray body;
};

// A backend service's HTTPS client: one long-lived connection manager, certificates always
// verified (with the extra CAs of KINDREL_EXTRA_CA_CERTS), https only (plain http only to
// loopback), answers of at most kMaxBodyBytes. Never logs a request, its headers or its body.
// Lives on the main thread and must outlive the requests it sends.
class HttpClient {
public:
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

    // perRequestTimeout: this client's limit for every request (10, 15 or 30 s); the smaller
    // of it and the request's own time-out applies, both scaled by the time scale.
    explicit HttpClient(std::chrono::milliseconds perRequestTimeout);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::chrono::milliseconds perRequestTimeout() const { return m_perRequestTimeout; }

    // Any HTTP answer, whatever its status, is returned. Throws HttpTransportError when there
    // is none: the URL breaks the https-only rule, the time-out passed, the connection failed
    // or broke, TLS verification failed, or the answer is larger than kMaxBodyBytes.
    QCoro::Task<HttpResponse> send(HttpRequest request);

private:
    std::chrono::milliseconds m_perRequestTimeout;
    // Shared by every client alive on the main thread: one network thread, one connection pool
    // and one host cache for the app, however many services talk to the backend. Connections are
    // shared too, so a connection keeps the TLS settings (KINDREL_EXTRA_CA_CERTS) it was opened
    // with until the last client is gone.
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace kindrel
