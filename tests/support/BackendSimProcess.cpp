/*
 * Runs the backend simulator as a child process, learns its base URL and pairing code from its
 * standard output and then talks to it over HTTP. start() has to return true first, because
 * request() puts m_baseUrl in front of each path. control() is request() under the /_sim/ prefix,
 * and the log, state and release helpers are built on control(). Calls look synchronous, but
 * request() runs a nested event loop, so other timers and slots can fire while it waits.
 */
#include "support/BackendSimProcess.h"

#include "support/ProcessRunner.h"
#include "support/TestTimeouts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QTimer>
#include <QtDebug>

namespace kindrel::test {

// The last argument turns parse exceptions off. An empty body, as after a timeout, also gives a
// discarded value.
nlohmann::json HttpExchange::json() const {
    return nlohmann::json::parse(body.toStdString(), nullptr, false);
}

// Kills without asking first, as no exit status is needed here. The wait lets the child end before
// its QProcess is destroyed.
BackendSimProcess::~BackendSimProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
}

bool BackendSimProcess::start(const QStringList& arguments) {
    const QString program = qEnvironmentVariable("KINDREL_BACKEND_SIM");
    if (program.isEmpty()) {
        qWarning("KINDREL_BACKEND_SIM is not set");
        return false;
    }
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_process);
    m_process.start();

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs) {
        // Takes all complete lines before waiting again: waitForReadyRead() reports only new data,
        // so lines that arrived together would otherwise be left lying.
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            m_startupOutput += line;
            const QString text = QString::fromUtf8(line).trimmed();
            // The prefix is 14 characters long, and "listening " below is 10. The code must be
            // printed before the listening line, which ends the reading.
            if (text.startsWith(u"pairing code: "))
                m_pairingCode = text.mid(14);
            if (text.startsWith(u"listening ")) {
                m_baseUrl = text.mid(10);
                return true;
            }
        }
        // Checked after the lines are drained, so the last output of a process that has exited
        // still reaches the warning.
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(100);
    }
    qWarning().noquote() << "backend simulator did not start:" << m_process.errorString()
                         << m_startupOutput;
    return false;
}

// A simulator that has already ended gives false, so an early exit does not pass for an orderly
// stop. One that outlasts the wait is left to the destructor.
bool BackendSimProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    return m_process.waitForFinished(kWaitMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

HttpExchange BackendSimProcess::request(const QByteArray& method, const QString& path,
                                        const Headers& headers, const QByteArray& body,
                                        std::chrono::milliseconds wait) {
    QNetworkRequest request(QUrl(m_baseUrl + path));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!m_trusted.isEmpty()) {
        // Starts from the default configuration, so the extra certificates add to the usual
        // authorities and do not replace them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_trusted);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the loop as context, a timer still pending when the reply arrives is dropped together
    // with the loop.
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    HttpExchange exchange;
    // Must be read before abort(), which finishes the reply as well. An HTTP error such as 404
    // still counts as finished, with its status and body filled in.
    exchange.finished = reply->isFinished();
    if (exchange.finished) {
        exchange.error = reply->error();
        exchange.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        exchange.body = reply->readAll();
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return exchange;
}

// An empty object is not null, so it is sent as a POST with the body {}; releaseHeldAnswers()
// depends on that.
HttpExchange BackendSimProcess::control(const QString& call, const nlohmann::json& body) {
    if (body.is_null())
        return request("GET", QStringLiteral("/_sim/") + call);
    return request("POST", QStringLiteral("/_sim/") + call, {{"Content-Type", "application/json"}},
                   QByteArray::fromStdString(body.dump()));
}

// Fetches the whole log anew on each call. The filtering overloads work on such a snapshot on this
// side.
QList<nlohmann::json> BackendSimProcess::backendRequests() {
    QList<nlohmann::json> records;
    for (const nlohmann::json& record : control(QStringLiteral("log")).json())
        records.append(record);
    return records;
}

QList<nlohmann::json> BackendSimProcess::backendRequests(const QByteArray& method,
                                                         const QString& path) {
    QList<nlohmann::json> matching;
    for (const nlohmann::json& record : backendRequests())
        if (record.value("method", "") == method.toStdString() &&
            record.value("path", "") == path.toStdString())
            matching.append(record);
    return matching;
}

QList<nlohmann::json> BackendSimProcess::endpointRequests(const char* endpoint) {
    QList<nlohmann::json> matching;
    // value() with a string literal as default returns a std::string, so this compares text and
    // not pointers.
    for (const nlohmann::json& record : backendRequests())
        if (record.value("endpoint", "") == endpoint)
            matching.append(record);
    return matching;
}

// The -1 tells a state without a "held" field from one with no held answers.
int BackendSimProcess::heldAnswers() {
    return control(QStringLiteral("state")).json().value("held", -1);
}

bool BackendSimProcess::releaseHeldAnswers() {
    return control(QStringLiteral("release"), nlohmann::json::object()).status == 200;
}

// A state without a family, or with a null one, has no devices to search and ends at the null
// below.
nlohmann::json BackendSimProcess::device(qint64 id) {
    const nlohmann::json state = control(QStringLiteral("state")).json();
    if (state.is_object() && state.contains("family") && state["family"].contains("devices"))
        for (const nlohmann::json& device : state["family"]["devices"])
            if (device.value("id", qint64(0)) == id)
                return device;
    return nullptr;
}

} // namespace kindrel::test
