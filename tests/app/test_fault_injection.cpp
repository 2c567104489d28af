// The built app under faults, end to end, in one long run: it pairs through kindrel-demo-pair,
// reports to the backend simulator, takes hostile output from the daemon simulator and faulty
// answers from the backend simulator, is revoked, and pairs again. Throughout, `--status`
// keeps answering, memory stays bounded, each fault gives its log line and the reporting
// recovers; at the end no device token is found anywhere but in the credentials file, and the
// stable device identifier in no log line.
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kindrel::test;

namespace {

// Growth of the app's peak resident memory over the whole run (sanitizers included). The
// hostile input alone is several MiB plus a 100 MB answer: kept, any of them would exceed it.
constexpr qint64 kMaxGrowthKiB = 96 * 1024;

// A field of /proc/<pid>/status in KiB ("VmRSS:", "VmHWM:"); -1 when unreadable.
qint64 memoryKiB(qint64 pid, const QByteArray& field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Bytes the daemon sends: a control request of the daemon simulator.
struct DaemonFault {
    const char* name;
    nlohmann::json request;
};

// An answer of the backend: a script of the backend simulator and the log line it gives.
struct BackendFault {
    const char* endpoint;
    nlohmann::json script;
    QString logLine; // empty: the answer is ignored without a word
};

} // namespace

class FaultInjectionTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    QString m_outputs; // everything the app and its helpers printed, and every --status answer

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"), m_daemon.socketPath());
        env.insert(QStringLiteral("KINDREL_BACKEND_URL"), m_backend.baseUrl());
        env.insert(QStringLiteral("KINDREL_TIME_SCALE"), QStringLiteral("0.02"));
        // AddressSanitizer keeps freed memory in quarantine (256 MiB by default), which would
        // count as growth; a small quarantine leaves what the app itself holds.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) +
                       QStringLiteral(":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"));
        return env;
    }
    // The running instance's state; an empty object when it did not answer.
    QJsonObject appStatus() {
        const FinishedProcess run = runToEnd(builtProgram("KINDREL_APP_BINARY"),
                                             {QStringLiteral("--status")}, environment());
        m_outputs += run.standardOutput + run.standardError;
        return run.exitCode == 0 ? QJsonDocument::fromJson(run.standardOutput.toUtf8()).object()
                                 : QJsonObject();
    }
    QJsonValue appState(const char* service, const char* property) {
        return appStatus().value(QLatin1String(service)).toObject().value(QLatin1String(property));
    }
    int backendCalls(const std::string& endpoint) {
        int count = 0;
        for (const auto& record : m_backend.control(QStringLiteral("log")).json())
            if (record.value("endpoint", nlohmann::json()) == endpoint)
                ++count;
        return count;
    }
    bool daemonControl(const nlohmann::json& request) {
        const auto reply = m_daemon.control(request);
        return reply && reply->value("ok", false);
    }
    // Pairs with a fresh code; the device token the backend received.
    QString pair() {
        const auto code = m_backend.control(QStringLiteral("codes"), nlohmann::json::object());
        const FinishedProcess run =
            runToEnd(builtProgram("KINDREL_DEMO_PAIR"),
                     {QString::fromStdString(code.json()["code"].get<std::string>())},
                     environment(), kWaitMs);
        m_outputs += run.standardOutput + run.standardError;
        if (run.exitCode != 0)
            return {};
        const auto log = m_backend.control(QStringLiteral("log")).json();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if ((*it).value("endpoint", nlohmann::json()) == "pair") {
                const auto body = nlohmann::json::parse((*it)["body"].get<std::string>());
                m_stableId = QString::fromStdString(body.value("stable_device_id", ""));
                return QString::fromStdString(body["device_token"].get<std::string>());
            }
        return {};
    }
    QString m_stableId;

    void daemonFaults(ChildProcess& app) {
        const std::string longLine(3 * 1024 * 1024, 'x');
        const QList<DaemonFault> faults{
            // {"state":"<0xff>enabled"}: not UTF-8
            {"invalid UTF-8",
             {{"request", "inject"}, {"line_hex", "7b227374617465223a22ff656e61626c6564227d"}}},
            {"3 MiB line", {{"request", "inject"}, {"line", longLine}}},
            {"status flood",
             {{"request", "inject"},
              {"json", {{"state", "enabled"}, {"profile_name", "Flood"}}},
              {"repeat", 20000}}},
            {"closed mid-line",
             {{"request", "inject"}, {"line", "{\"state\":\"disab"}, {"newline", false}}},
        };
        for (const DaemonFault& fault : faults) {
            QVERIFY2(daemonControl(fault.request), fault.name);
            if (QLatin1String(fault.name) == QLatin1String("closed mid-line"))
                QVERIFY(daemonControl({{"request", "drop_subscriptions"}}));
            QVERIFY2(appStatus().contains(QStringLiteral("daemonClient")), fault.name);
            // The daemon's next status is what the app shows.
            QVERIFY(
                daemonControl({{"request", "set"}, {"fields", {{"profile_name", fault.name}}}}));
            QTRY_COMPARE_WITH_TIMEOUT(appState("daemonClient", "profileName").toString(),
                                      QString::fromLatin1(fault.name), kWaitMs);
        }
        QTRY_VERIFY(app.standardError().contains(
            QStringLiteral("error DaemonClient: Discarded a daemon line longer than")));
    }

    void backendFaults(ChildProcess& app) {
        const QString heartbeatFailed =
            QStringLiteral("error AppHeartbeat: Heartbeat request failed: ");
        const QString screenTimeFailed =
            QStringLiteral("error ScreenTime: Screen time request failed: ");
        const QList<BackendFault> faults{
            {"heartbeat",
             {{"status", 500}, {"body", {{"error", "boom"}}}},
             QStringLiteral("error AppHeartbeat: Heartbeat failed: HTTP 500")},
            {"heartbeat",
             {{"action", "partial_body"},
              {"status", 200},
              {"raw_body", std::string(4000, ' ')},
              {"partial_bytes", 100}},
             heartbeatFailed},
            {"heartbeat", {{"action", "no_answer"}}, heartbeatFailed},
            {"heartbeat",
             {{"status", 200}, {"raw_body", "[0,"}, {"body_bytes", 100 * 1000 * 1000}},
             heartbeatFailed},
            {"heartbeat",
             {{"status", 200}, {"body", {{"next_heartbeat_in", "soon"}, {"member_type", 7}}}},
             QString()},
            {"screen_time_status",
             {{"status", 503}},
             QStringLiteral("error ScreenTime: Screen time fetch failed: HTTP 503")},
            {"screen_time_status",
             {{"status", 200}, {"raw_body", "{\"is_blocked\":"}},
             screenTimeFailed},
            {"screen_time_status",
             {{"status", 200}, {"body", {{"is_blocked", "yes"}}}},
             screenTimeFailed},
        };
        for (const BackendFault& fault : faults) {
            const qsizetype linesBefore = app.standardError().count(fault.logLine);
            const int callsBefore = backendCalls(fault.endpoint);
            nlohmann::json script = fault.script;
            script["endpoint"] = fault.endpoint;
            QCOMPARE(m_backend.control(QStringLiteral("script"), script).status, 200);
            if (!fault.logLine.isEmpty())
                QTRY_VERIFY2_WITH_TIMEOUT(
                    app.standardError().count(fault.logLine) > linesBefore,
                    qPrintable(fault.logLine + QLatin1Char('\n') + app.standardError().right(1500)),
                    kWaitMs);
            // The service carries on: two more calls, the one after the fault answered by the
            // backend's model.
            QTRY_VERIFY_WITH_TIMEOUT(backendCalls(fault.endpoint) >= callsBefore + 2, kWaitMs);
            QVERIFY(appState("appHeartbeat", "isRunning").toBool());
            QVERIFY(appState("screenTime", "isPolling").toBool());
        }
    }

    // Every file of the test's home and stores, the credentials file left out.
    QByteArray storedFilesExceptCredentials() const {
        QByteArray contents;
        QDirIterator files(TestEnvironment::current().root(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!path.endsWith(QLatin1String("/Kindrel/gui-credentials.json")) &&
                file.open(QIODevice::ReadOnly))
                contents += file.readAll();
        }
        return contents;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}));
        QVERIFY(m_backend.start({QStringLiteral("--demo-family")}));
    }

    void pairsReportsRevokesAndPairsAgainUnderFaults() {
        const QString firstToken = pair();
        QVERIFY(!firstToken.isEmpty());
        QString secondToken;
        {
            ChildProcess app(builtProgram("KINDREL_APP_BINARY"), {}, environment());
            QTRY_VERIFY_WITH_TIMEOUT(appState("pairingService", "isPaired").toBool(), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(appState("screenTime", "isPolling").toBool(), kWaitMs);
            const qint64 pid = app.process().processId();
            const qint64 baselineKiB = memoryKiB(pid, "VmRSS:");

            daemonFaults(app);
            if (QTest::currentTestFailed())
                return;
            backendFaults(app);
            if (QTest::currentTestFailed())
                return;
            const qint64 peakKiB = memoryKiB(pid, "VmHWM:");
            QVERIFY2(peakKiB - baselineKiB < kMaxGrowthKiB,
                     qPrintable(QStringLiteral("peak %1 KiB over a baseline of %2 KiB")
                                    .arg(peakKiB)
                                    .arg(baselineKiB)));

            // Revoked by the backend: the reporting stops and the app is no longer paired.
            const auto devices =
                m_backend.control(QStringLiteral("state")).json()["family"]["devices"];
            QVERIFY(devices.is_array() && !devices.empty());
            m_backend.control(QStringLiteral("revoke"), {{"device_id", devices.back()["id"]}});
            QTRY_VERIFY_WITH_TIMEOUT(!appState("pairingService", "isPaired").toBool(), kWaitMs);
            app.terminate();
            m_outputs += app.standardOutput() + app.standardError();
        }
        {
            secondToken = pair();
            QVERIFY(!secondToken.isEmpty());
            QVERIFY(secondToken != firstToken);
            ChildProcess app(builtProgram("KINDREL_APP_BINARY"), {}, environment());
            QTRY_VERIFY_WITH_TIMEOUT(appState("pairingService", "isPaired").toBool(), kWaitMs);
            const int beats = backendCalls("heartbeat");
            QTRY_VERIFY_WITH_TIMEOUT(backendCalls("heartbeat") > beats, kWaitMs);
            QCOMPARE(app.terminate(), 0);
            m_outputs += app.standardOutput() + app.standardError();
        }

        // Secrets: each token only in the credentials file, the stable identifier in no log.
        const QByteArray files = storedFilesExceptCredentials();
        for (const QString& token : {firstToken, secondToken}) {
            QVERIFY(!m_outputs.contains(token));
            QVERIFY(!files.contains(token.toUtf8()));
        }
        QFile credentials(
            TestEnvironment::current().path(QStringLiteral("data/Kindrel/gui-credentials.json")));
        QVERIFY(credentials.open(QIODevice::ReadOnly));
        QVERIFY(credentials.readAll().contains(secondToken.toUtf8()));
        QVERIFY2(!m_stableId.isEmpty(),
                 "the pairing named no stable device identifier, so none could be looked for");
        QVERIFY(!m_outputs.contains(m_stableId));
    }
};

KINDREL_TEST_MAIN(FaultInjectionTest)
#include "test_fault_injection.moc"
