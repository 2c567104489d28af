#include "support/RecordingBackend.h"

#include "support/DaemonClientHarness.h"

#include "platform/AppConfig.h"

#include <QTest>

namespace kindrel::test {

RecordingBackend::RecordingBackend()
    : m_server([this](const Request& request) { return answerFor(request); }) {
    [[maybe_unused]] const bool listening = m_server.listen();
    Q_ASSERT(listening);
    qputenv("KINDREL_BACKEND_URL", m_server.baseUrl().toUtf8());
    AppConfig::reload();
}

RecordingBackend::~RecordingBackend() {
    m_server.close();
    qunsetenv("KINDREL_BACKEND_URL");
    AppConfig::reload();
}

void RecordingBackend::answer(const QString& path, QList<Reply> replies) {
    m_queued[path] = std::move(replies);
}

RecordingBackend::Reply RecordingBackend::answerFor(const Request& request) {
    m_requests.append(request);
    QList<Reply>& queue = m_queued[request.path];
    if (queue.isEmpty())
        return Reply::json(200, "{}");
    return queue.size() == 1 ? queue.first() : queue.takeFirst();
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

bool RecordingBackend::awaitRequests(const QString& path, qsizetype count, int waitMs) const {
    return QTest::qWaitFor([&] { return requests(path).size() >= count; }, waitMs);
}

void pairWithTestDevice() {
    storePairing(QStringLiteral("mia7f3c2"), kTestDeviceToken, kTestDeviceId);
}

} // namespace kindrel::test
