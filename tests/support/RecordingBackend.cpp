/*
 * Serves scripted replies over HTTP and keeps the requests for later inspection. Each request
 * passes through answerFor, which records it, picks the reply and runs any in-flight action before
 * returning. Server and test share a thread, so requests are served only while the event loop
 * runs, as it does in awaitRequests.
 */
#include "support/RecordingBackend.h"

#include "support/DaemonClientHarness.h"

#include <QTest>

namespace kindrel::test {

RecordingBackend::RecordingBackend(Reply unscripted)
    : m_server([this](const Request& request) { return answerFor(request); })
    , m_unscripted(std::move(unscripted)) {
    if (!m_server.listen())
        qFatal("RecordingBackend: cannot listen on 127.0.0.1: %s",
               qPrintable(m_server.errorString()));
    m_backendUrl.set("KINDREL_BACKEND_URL", m_server.baseUrl().toUtf8());
}

RecordingBackend::~RecordingBackend() {
    // Closed first, since the scripts and records the handler uses are destroyed before the
    // server.
    m_server.close();
}

void RecordingBackend::answer(const QString& path, QList<Reply> replies) {
    m_scripts[path] = std::move(replies);
}

void RecordingBackend::whileInFlight(const QString& path, std::function<void()> action) {
    m_inFlightActions[path] = std::move(action);
}

RecordingBackend::Reply RecordingBackend::answerFor(const Request& request) {
    m_requests.append(request);
    QList<Reply>& script = m_scripts[request.path];
    // The reply is copied out before the action runs, because the action may change the scripts. A
    // script of A and B answers three requests with A, B, B.
    Reply reply = script.isEmpty()     ? m_unscripted
                  : script.size() == 1 ? script.first()
                                       : script.takeFirst();
    // Taken out before it is called, so a nested request to the same path does not run it again.
    if (const std::function<void()> action = m_inFlightActions.take(request.path))
        action();
    return reply;
}

QList<RecordingBackend::Request> RecordingBackend::requests(const QString& path) const {
    QList<Request> matching;
    for (const Request& request : m_requests)
        if (path.isEmpty() || request.path == path)
            matching.append(request);
    return matching;
}

nlohmann::json RecordingBackend::jsonBody(const QString& path, qsizetype index) const {
    const QList<Request> matching = requests(path);
    if (index >= matching.size())
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(matching.at(index).body.toStdString(), nullptr, false);
}

// The count includes requests from before the call: with 2 already recorded, waiting for 2 returns
// at once.
bool RecordingBackend::awaitRequests(const QString& path, qsizetype count, int waitMs) const {
    return QTest::qWaitFor([&] { return requests(path).size() >= count; }, waitMs);
}

void pairWithTestDevice() {
    storePairing(QStringLiteral("mia7f3c2"), kTestDeviceToken, kTestDeviceId);
}

} // namespace kindrel::test
