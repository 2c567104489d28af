// The whole pairing road with real processes: the pairing flow pairs against both simulators,
// the app started afresh on the same stores comes up paired and reports to the backend, and a
// revocation by the backend stops its reporting.
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace kindrel::test;

class PairedAppTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"), m_daemon.socketPath());
        env.insert(QStringLiteral("KINDREL_BACKEND_URL"), m_backend.baseUrl());
        env.insert(QStringLiteral("KINDREL_TIME_SCALE"), QStringLiteral("0.02"));
        return env;
    }
    QJsonObject appStatus() const {
        const FinishedProcess run = runToEnd(builtProgram("KINDREL_APP_BINARY"),
                                             {QStringLiteral("--status")}, environment());
        return QJsonDocument::fromJson(run.standardOutput.toUtf8()).object();
    }
    QJsonValue appState(const char* service, const char* property) const {
        return appStatus().value(QLatin1String(service)).toObject().value(QLatin1String(property));
    }
    QList<nlohmann::json> backendRequests(const std::string& method, const std::string& pathPart) {
        QList<nlohmann::json> matching;
        for (const auto& record : m_backend.control(QStringLiteral("log")).json())
            if (record.value("method", "") == method &&
                record.value("path", "").find(pathPart) != std::string::npos)
                matching << record;
        return matching;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}));
        QVERIFY(m_backend.start({QStringLiteral("--demo-family")}));
        QVERIFY(!m_backend.pairingCode().isEmpty());
    }

    void pairsRestartsPairedAndStopsReportingWhenRevoked() {
        // Pair through the same view model the pairing window drives.
        const FinishedProcess pairing = runToEnd(
            builtProgram("KINDREL_DEMO_PAIR"), {m_backend.pairingCode().toLower()}, environment());
        QVERIFY2(pairing.exitCode == 0, qPrintable(pairing.standardError));

        QCOMPARE(backendRequests("POST", "/api/family/pair/preview").size(), 1);
        const auto pairRequests = backendRequests("POST", "/api/devices/pair");
        QCOMPARE(pairRequests.size(), 1);
        const auto body = nlohmann::json::parse(pairRequests.first()["body"].get<std::string>());
        QCOMPARE(QString::fromStdString(body["code"].get<std::string>()), m_backend.pairingCode());
        QCOMPARE(QString::fromStdString(body["platform"].get<std::string>()),
                 QStringLiteral("macos"));
        const QString token = QString::fromStdString(body["device_token"].get<std::string>());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch());

        // The token lives in the owner-only credentials file and nowhere in the output.
        QFile credentials(
            TestEnvironment::current().path(QStringLiteral("data/Kindrel/gui-credentials.json")));
        QVERIFY(credentials.open(QIODevice::ReadOnly));
        QVERIFY(credentials.readAll().contains(token.toUtf8()));
        QCOMPARE(credentials.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QVERIFY(!pairing.standardError.contains(token));

        // The app started afresh on the same stores comes up paired and protected.
        ChildProcess app(builtProgram("KINDREL_APP_BINARY"), {}, environment());
        QTRY_VERIFY_WITH_TIMEOUT(appState("pairingService", "isPaired").toBool(), kWaitMs);
        QVERIFY(!appState("pairingService", "profileName").toString().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(appState("daemonClient", "isEnabled").toBool(), kWaitMs);

        // Heartbeats arrive: one at start and then one per (scaled) interval.
        QTRY_VERIFY_WITH_TIMEOUT(backendRequests("POST", "/heartbeat").size() >= 2, kWaitMs);
        QVERIFY(appState("appHeartbeat", "isRunning").toBool());

        // The backend revokes the device: the next heartbeat's 401 stops the reporting.
        const auto devices = m_backend.control(QStringLiteral("state")).json()["family"]["devices"];
        QVERIFY(devices.is_array() && !devices.empty());
        m_backend.control(QStringLiteral("revoke"), {{"device_id", devices.back()["id"]}});
        QTRY_VERIFY_WITH_TIMEOUT(!appState("appHeartbeat", "isRunning").toBool(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!appState("screenTime", "isPolling").toBool(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!appState("pairingService", "isPaired").toBool(), kWaitMs);
        QVERIFY(!app.standardError().contains(token));
    }
};

KINDREL_TEST_MAIN(PairedAppTest)
#include "test_paired_app.moc"
