#pragma once

#include "HttpServer.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace kindrel::test {

// A test-owned backend on 127.0.0.1 for the reporting services: records every request and
// answers each path from its queue of replies (the last one repeats; 200 "{}" when none is
// queued). While it exists, KINDREL_BACKEND_URL points at it.
class RecordingBackend {
public:
    using Reply = HttpServer::Reply;
    using Request = HttpServer::Request;

    RecordingBackend();
    ~RecordingBackend();
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    // The answers to the next requests for the path, in order.
    void answer(const QString& path, QList<Reply> replies);
    void answer(const QString& path, const Reply& reply) { answer(path, QList<Reply>{reply}); }

    // Every request so far for the path (all paths when empty), in arrival order.
    QList<Request> requests(const QString& path = {}) const;
    // The body of the path's request at the index, parsed (a discarded value when not JSON).
    nlohmann::json jsonBody(const QString& path, qsizetype index) const;
    // Waits until the path has had this many requests; false after the wait.
    bool awaitRequests(const QString& path, qsizetype count, int waitMs = 5000) const;

    QString baseUrl() const { return m_server.baseUrl(); }

private:
    Reply answerFor(const Request& request);

    HttpServer m_server;
    QHash<QString, QList<Reply>> m_queued;
    QList<Request> m_requests;
};

// The paths the reporting services call, for device 42.
inline constexpr qint64 kTestDeviceId = 42;
inline const QString kHeartbeatPath = QStringLiteral("/api/devices/42/heartbeat");
inline const QString kPushTokenPath = QStringLiteral("/api/devices/42/push-token");
inline const QString kScreenTimePath = QStringLiteral("/api/device/screen-time/status");
// A device token in the backend's format: 64 lower-case hexadecimal digits.
inline const QString kTestDeviceToken = QString(64, QLatin1Char('a'));

// Pairs this computer with the test device, as a finished pairing leaves the stores.
void pairWithTestDevice();

} // namespace kindrel::test
