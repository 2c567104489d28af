/*
 * Reroutes the app by setting an environment variable and then reloading AppConfig, in that order,
 * at both ends of its life. In between, each request passes through answer(), which logs it before
 * looking for a reply, so even a 404 shows up in requestsTo().
 */
#include "support/ScriptedBackend.h"

#include "platform/AppConfig.h"

namespace kindrel::test {

ScriptedBackend::ScriptedBackend()
    : m_server([this](const HttpServer::Request& request) { return answer(request); }) {
    // When listening fails the URL stays as it was; isListening() tells a test so.
    if (m_server.listen()) {
        qputenv("KINDREL_BACKEND_URL", m_server.baseUrl().toUtf8());
        AppConfig::reload();
    }
}

ScriptedBackend::~ScriptedBackend() {
    m_server.close();
    qunsetenv("KINDREL_BACKEND_URL");
    AppConfig::reload();
}

QList<HttpServer::Request> ScriptedBackend::requestsTo(const QString& path) const {
    QList<HttpServer::Request> matching;
    for (const HttpServer::Request& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

HttpServer::Reply ScriptedBackend::answer(const HttpServer::Request& request) {
    m_requests.append(request);
    QQueue<HttpServer::Reply>& queued = m_queued[request.path];
    if (queued.isEmpty())
        return HttpServer::Reply::json(404, R"({"error":"nothing scripted"})");
    return queued.dequeue();
}

} // namespace kindrel::test
