#pragma once

#include "HttpServer.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <QString>

namespace kindrel::test {

// A backend for tests: a real HTTP server on 127.0.0.1 that the app's backend URL points at
// while it exists. Each request is recorded and answered with the reply queued for its path;
// a path with nothing queued is answered 404. Lives on the test's main thread.
class ScriptedBackend {
public:
    ScriptedBackend();
    // Points the backend URL back at the default.
    ~ScriptedBackend();
    ScriptedBackend(const ScriptedBackend&) = delete;
    ScriptedBackend& operator=(const ScriptedBackend&) = delete;

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const { return m_server.baseUrl(); }

    // The next request to the path gets this reply.
    void queue(const QString& path, HttpServer::Reply reply) { m_queued[path].enqueue(reply); }
    void queueJson(const QString& path, int status, const QByteArray& body) {
        queue(path, HttpServer::Reply::json(status, body));
    }

    QList<HttpServer::Request> requests() const { return m_requests; }
    QList<HttpServer::Request> requestsTo(const QString& path) const;

    // Stops answering: later requests find nothing listening.
    void close() { m_server.close(); }

private:
    HttpServer::Reply answer(const HttpServer::Request& request);

    HttpServer m_server;
    QHash<QString, QQueue<HttpServer::Reply>> m_queued;
    QList<HttpServer::Request> m_requests;
};

} // namespace kindrel::test
