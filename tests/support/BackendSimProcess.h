#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>

namespace kindrel::test {

// One exchange with the backend simulator, seen from a plain QNetworkAccessManager.
struct HttpExchange {
    bool finished = false; // false: no answer within the wait
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0 when no HTTP answer arrived
    QByteArray body;

    // The body parsed as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;
};

// The kindrel-backend-sim binary (path in KINDREL_BACKEND_SIM) run as a child process for a
// test: started with its options, stopped with SIGTERM, and talked to over HTTP(S).
class BackendSimProcess {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    ~BackendSimProcess();

    // Starts the simulator and waits for its "listening" line. False on failure (the
    // reason is printed as a warning).
    bool start(const QStringList& arguments);
    // Sends SIGTERM and waits; true when the simulator exited by itself with status 0.
    bool stop();

    QString baseUrl() const { return m_baseUrl; }
    // The code printed by --demo-family, empty otherwise.
    QString pairingCode() const { return m_pairingCode; }
    // Everything the simulator printed on stdout up to its "listening" line.
    QByteArray startupOutput() const { return m_startupOutput; }

    // Trusts these certificates too (a simulator started with --cert). The network access
    // manager keeps connections per host with the TLS settings they were opened with, so
    // they are dropped here for the new trust to apply.
    void trust(const QList<QSslCertificate>& certificates) {
        m_trusted = certificates;
        m_network.clearConnectionCache();
    }

    HttpExchange request(const QByteArray& method, const QString& path, const Headers& headers = {},
                         const QByteArray& body = {},
                         std::chrono::milliseconds wait = std::chrono::seconds(10));
    // A control call with a JSON body (GET when the body is null).
    HttpExchange control(const QString& call, const nlohmann::json& body = nullptr);

    // The requests the simulator has recorded (its "log"), oldest first: each a record with
    // "method", "path", "endpoint", "headers" and "body".
    QList<nlohmann::json> backendRequests();
    // Those with this method and exact path.
    QList<nlohmann::json> backendRequests(const QByteArray& method, const QString& path);
    int countRequests(const QByteArray& method, const QString& path) {
        return static_cast<int>(backendRequests(method, path).size());
    }
    // Those the simulator filed under this endpoint name ("pair", "heartbeat", ...).
    QList<nlohmann::json> endpointRequests(const char* endpoint);
    // The simulator's record of the registered device with this id; null when it has none.
    nlohmann::json device(qint64 id);

    // Answers of scripts with "hold" that have been asked for and wait for the release.
    int heldAnswers();
    // Sends every held answer; false when the simulator did not take the call.
    bool releaseHeldAnswers();

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    QList<QSslCertificate> m_trusted;
    QString m_baseUrl;
    QString m_pairingCode;
    QByteArray m_startupOutput;
};

} // namespace kindrel::test
