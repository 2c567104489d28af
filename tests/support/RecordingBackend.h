#pragma once

#include "HttpServer.h"
#include "support/EnvironmentScope.h"
#include "support/TestTimeouts.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace kindrel::test {

// A test-owned backend on 127.0.0.1: a real HTTP server that records every request and
// answers each path from its script of replies, in order; once a script is down to its last
// reply, that reply repeats. A path with no script gets the unscripted reply (200 "{}"
// unless the constructor says otherwise). While it exists, KINDREL_BACKEND_URL points at it.
// Lives on the test's main thread.
class RecordingBackend {
public:
    using Reply = HttpServer::Reply;
    using Request = HttpServer::Request;

    explicit RecordingBackend(Reply unscripted = Reply::json(200, "{}"));
    // Gives the backend URL back its earlier value.
    ~RecordingBackend();
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    // "nothing scripted" as a 404, for tests where an unexpected request must fail.
    static Reply notFound() { return Reply::json(404, R"({"error":"nothing scripted"})"); }

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const { return m_server.baseUrl(); }

    // The path's script: the answers to its next requests, in order (replaces any earlier).
    void answer(const QString& path, QList<Reply> replies);
    void answer(const QString& path, const Reply& reply) { answer(path, QList<Reply>{reply}); }
    // One more answer at the end of the path's script.
    void queue(const QString& path, const Reply& reply) { m_scripts[path].append(reply); }
    void queueJson(const QString& path, int status, const QByteArray& body) {
        queue(path, Reply::json(status, body));
    }
    // Runs once, when the next request to the path has arrived and before its answer leaves:
    // whatever it does happens while that request is in flight, with no race against the
    // answer. It may run the event loop (a nested request to another path is served).
    void whileInFlight(const QString& path, std::function<void()> action);

    // Every request so far for the path (all paths when empty), in arrival order.
    QList<Request> requests(const QString& path = {}) const;
    // The body of the path's request at the index, parsed (a discarded value when not JSON).
    nlohmann::json jsonBody(const QString& path, qsizetype index) const;
    // Waits until the path (all paths when empty) has had this many requests; false after
    // the wait.
    bool awaitRequests(const QString& path, qsizetype count, int waitMs = kWaitMs) const;

    // Stops answering: later requests find nothing listening.
    void close() { m_server.close(); }

private:
    Reply answerFor(const Request& request);

    HttpServer m_server;
    EnvironmentScope m_backendUrl;
    Reply m_unscripted;
    QHash<QString, QList<Reply>> m_scripts;
    QHash<QString, std::function<void()>> m_inFlightActions;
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
