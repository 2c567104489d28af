// The app heartbeat and goodbye against a test-owned backend on 127.0.0.1, with the daemon's
// socket either listening or absent.
#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "foundation/LogCapture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "support/DaemonClientHarness.h"
#include "support/JsonCompare.h"
#include "support/LogLine.h"
#include "support/RecordingBackend.h"
#include "support/ReportingServiceCase.h"
#include "support/ScriptedDaemon.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <limits>
#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using Reply = HttpServer::Reply;

namespace {

// The value is inserted as raw JSON, so a row can send other types than integers: "300" gives a
// number, "\"300\"" a string and "null" a null.
Reply intervalAnswer(const char* value) {
    return Reply::json(200, QByteArray("{\"status\":\"ok\",\"next_heartbeat_in\":") + value + "}");
}

// The keys of a JSON object, sorted.
QStringList keysOf(const nlohmann::json& object) {
    // Sorting makes the comparison independent of the order in the object. Comparing whole lists
    // also finds a key too many, which looking up the expected ones would miss.
    QStringList keys;
    for (const auto& [key, value] : object.items())
        keys.append(QString::fromStdString(key));
    keys.sort();
    return keys;
}

} // namespace

// The tests drive one service instance, m_service, between startCase() and endCase(). They script
// the answers in m_backend, send a beat or a goodbye and wait for it to finish, then check the
// recorded requests, the captured log lines in m_log and the state of the timer.
class AppHeartbeatTest : public QObject, private ReportingServiceCase<AppHeartbeatService> {
    Q_OBJECT
private:
    // The daemon link as the beat reads it.
    static void setDaemonState(const QString& state, bool manuallyDisabled) {
        // The status is applied straight to the shared client, with no daemon needed to send it.
        // So a test can combine a remembered state with a socket that is absent.
        DaemonStatus status;
        status.state = state;
        status.manuallyDisabled = manuallyDisabled;
        status.memberType = QStringLiteral("child"); // known, so no profile fetch starts
        DaemonClient::shared().applyStatus(status);
    }

    // True means that the task ran to its end, not that the backend accepted the beat: the tests
    // expect it after an HTTP 500 and a dropped connection as well.
    bool beat() { return finishTask(m_service->sendBeat())->done; }
    // The fixed reason appears again in the expected body and in the expected log line of a sent
    // goodbye.
    bool goodbye() {
        return finishTask(m_service->sendGoodbye(QStringLiteral("device_sleeping")))->done;
    }

    // The lines this service logged, in order.
    QStringList heartbeatLines() const { return m_log->lines(QStringLiteral("AppHeartbeat")); }

private slots:
    void initTestCase() {
        // The daemon link starts the deferred services with its first status; while unpaired
        // the shared services stay idle, so only the instances under test talk to the backend.
        setDaemonState(QStringLiteral("disabled"), false);
    }

    void init() {
        // versionsInBody() overrides the app information and does not undo that itself, so it is
        // reset before each test.
        AppInfo::resetForTesting();
        startCase();
    }

    void cleanup() { endCase(); }

    // The expected flags combine the socket with the state. The VPN counts as connected when the
    // daemon listens and its state is "enabled". A beat's internal ping follows the socket and its
    // public ping is true in each row, while a goodbye sends false for both.
    void bodyAsRecorded_data() {
        QTest::addColumn<bool>("goodbye");
        QTest::addColumn<bool>("daemonListening");
        QTest::addColumn<QString>("daemonState");
        QTest::addColumn<bool>("daemonManuallyDisabled");
        QTest::addColumn<bool>("vpnConnected");
        QTest::addColumn<bool>("internalPing");
        QTest::addColumn<bool>("publicPing");
        QTest::addColumn<bool>("manuallyDisabled");
        // goodbye, listening, state, manual | vpn, internal, public, manual
        QTest::newRow("beat, daemon up, protection on")
            << false << true << "enabled" << false << true << true << true << false;
        QTest::newRow("beat, daemon up, switched off by the user")
            << false << true << "disabled" << true << false << true << true << true;
        // With no socket, the remembered status is not believed: "enabled" and the manual switch
        // are both set, yet both are sent as false.
        QTest::newRow("beat, no daemon socket, stale state on")
            << false << false << "enabled" << true << false << false << true << false;
        QTest::newRow("goodbye, daemon up, protection on")
            << true << true << "enabled" << false << true << false << false << false;
        // The manual switch is set and the daemon listens, but a goodbye still sends
        // manually_disabled as false; a beat in the same state sends true.
        QTest::newRow("goodbye, daemon up, switched off by the user")
            << true << true << "disabled" << true << false << false << false << false;
        QTest::newRow("goodbye, no daemon socket, stale state on")
            << true << false << "enabled" << false << false << false << false << false;
    }
    void bodyAsRecorded() {
        QFETCH(bool, goodbye);
        QFETCH(bool, daemonListening);
        QFETCH(QString, daemonState);
        QFETCH(bool, daemonManuallyDisabled);
        QFETCH(bool, vpnConnected);
        QFETCH(bool, internalPing);
        QFETCH(bool, publicPing);
        QFETCH(bool, manuallyDisabled);
        // The daemon listens on the path the shared client uses. In rows without one the pointer
        // stays null and nothing listens there.
        std::unique_ptr<ScriptedDaemon> daemon;
        if (daemonListening) {
            daemon = std::make_unique<ScriptedDaemon>(DaemonClient::shared().socketPath());
            QVERIFY(daemon->listen());
        }
        setDaemonState(daemonState, daemonManuallyDisabled);

        // The timestamp is in whole seconds and taken during the call, so it has to lie between
        // these two readings, both ends included.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(goodbye ? this->goodbye() : beat());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        const QList<RecordingBackend::Request> requests = m_backend->requests();
        // Counts the requests to all paths, so an upload or poll sent along with the beat would
        // fail here.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(requests.first().path, kHeartbeatPath);
        QCOMPARE(requests.first().header("Authorization"), "Bearer " + kTestDeviceToken.toUtf8());
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));

        const nlohmann::json body = m_backend->jsonBody(kHeartbeatPath, 0);
        QStringList expectedKeys{"source",
                                 "vpn_connected",
                                 "internal_ping_success",
                                 "public_ping_success",
                                 "manually_disabled",
                                 "timestamp",
                                 "os_version",
                                 "app_version"};
        if (goodbye)
            expectedKeys.append("service_disabled_reason");
        expectedKeys.sort();
        // This check has to come before the lookups below: body is const, and the JSON library's
        // const operator[] requires that the key exists.
        QCOMPARE(keysOf(body), expectedKeys);
        QVERIFY(body["source"] == "app");
        // The type is checked first because get<bool>() throws on a value that is not a boolean.
        // The message names the key that failed.
        for (const char* key :
             {"vpn_connected", "internal_ping_success", "public_ping_success", "manually_disabled"})
            QVERIFY2(body[key].is_boolean(), key);
        QCOMPARE(body["vpn_connected"].get<bool>(), vpnConnected);
        QCOMPARE(body["internal_ping_success"].get<bool>(), internalPing);
        QCOMPARE(body["public_ping_success"].get<bool>(), publicPing);
        QCOMPARE(body["manually_disabled"].get<bool>(), manuallyDisabled);
        QVERIFY(body["timestamp"].is_number_integer());
        QVERIFY(body["timestamp"].get<qint64>() >= before &&
                body["timestamp"].get<qint64>() <= after);
        QVERIFY(body["os_version"].is_string());
        // The real version differs between machines, so just the shape is checked: three numbers,
        // such as 6.1.0. Exact values are compared in versionsInBody().
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                     .match(QString::fromStdString(body["os_version"].get<std::string>()))
                     .hasMatch(),
                 body["os_version"].dump().c_str());
        QVERIFY(body["app_version"] == AppInfo::current().version->toStdString());
        if (goodbye)
            QVERIFY(body["service_disabled_reason"] == "device_sleeping");

        // The probe only connects: one connection, closed again, not a byte sent.
        if (daemon) {
            // The daemon may notice the connection and its end after the beat has finished, hence
            // the waiting. The bytes are counted last, when the closed connection can bring no
            // more.
            QTRY_COMPARE(daemon->connectionCount(), 1);
            QTRY_COMPARE(daemon->openConnectionCount(), 0);
            QCOMPARE(daemon->bytesReceived(), 0);
        }
    }

    void versionsInBody_data() {
        QTest::addColumn<std::optional<QString>>("appVersion");
        QTest::addColumn<QString>("osVersion");
        QTest::addColumn<QString>("sentAppVersion");
        QTest::addColumn<QString>("sentOsVersion");
        QTest::newRow("kernel release") << std::optional<QString>("2.4.1") << "6.1.0-18-amd64"
                                        << "2.4.1"
                                        << "6.1.0";
        // A missing app version is sent as the text "unknown", so the key stays in the body. The
        // two-part OS version is filled up to three numbers.
        QTest::newRow("no app version, two-part OS version") << std::optional<QString>() << "14.2"
                                                             << "unknown"
                                                             << "14.2.0";
    }
    void versionsInBody() {
        QFETCH(std::optional<QString>, appVersion);
        QFETCH(QString, osVersion);
        QFETCH(QString, sentAppVersion);
        QFETCH(QString, sentOsVersion);
        AppInfo::overrideForTesting(
            {appVersion, QStringLiteral("7"), QStringLiteral("mac"), osVersion, QString()});
        QVERIFY(beat());
        QVERIFY(goodbye());
        // Request 0 is the beat and request 1 the goodbye; both must carry the same versions.
        for (qsizetype index : {0, 1}) {
            const nlohmann::json body = m_backend->jsonBody(kHeartbeatPath, index);
            QVERIFY(body["app_version"] == sentAppVersion.toStdString());
            QVERIFY(body["os_version"] == sentOsVersion.toStdString());
        }
    }

    // Every answer to a beat of a running heartbeat: what is logged, whether it runs on, how
    // often "deviceRevoked" is posted and the interval afterwards.
    void beatAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("revocations");
        QTest::addColumn<double>("interval");
        const QString stopped = logLine("info", "AppHeartbeat", "App heartbeat stopped");
        QTest::newRow("200") << Reply::json(200, R"({"status":"ok"})") << QStringList() << true << 0
                             << 60.0;
        // The status alone makes the beat a success. A body that cannot be parsed is not logged as
        // an error and leaves the interval at 60 s.
        QTest::newRow("200, body not JSON")
            << Reply::text(200, "ok") << QStringList() << true << 0 << 60.0;
        // The key is inside an object within an array. It is looked for in a top-level object, so
        // the 300 is ignored.
        QTest::newRow("200, body a JSON array")
            << Reply::json(200, R"([{"next_heartbeat_in":300}])") << QStringList() << true << 0
            << 60.0;
        // Success is exactly 200: another status from the 2xx range is logged as a failure. Like a
        // 500, it neither stops the heartbeat nor changes its interval.
        QTest::newRow("204") << Reply::json(204, "")
                             << QStringList{logLine("error", "AppHeartbeat",
                                                    "Heartbeat failed: HTTP 204")}
                             << true << 0 << 60.0;
        QTest::newRow("500") << Reply::json(500, R"({"error":"x"})")
                             << QStringList{logLine("error", "AppHeartbeat",
                                                    "Heartbeat failed: HTTP 500")}
                             << true << 0 << 60.0;
        QTest::newRow("429") << Reply::json(429, "{}")
                             << QStringList{logLine("info", "AppHeartbeat",
                                                    "Rate limited, backing off")}
                             << true << 0 << 120.0;
        // A missing endpoint stops the heartbeat but is not a revocation, so nothing is posted.
        QTest::newRow("404") << Reply::json(404, "{}")
                             << QStringList{logLine("error", "AppHeartbeat",
                                                    "Heartbeat endpoint not found (HTTP 404)"),
                                            stopped}
                             << false << 0 << 60.0;
        // The one answer here that both stops the heartbeat and posts "deviceRevoked", once.
        QTest::newRow("401") << Reply::json(401, "{}")
                             << QStringList{logLine("error", "AppHeartbeat",
                                                    "Device revoked (HTTP 401)"),
                                            stopped}
                             << false << 1 << 60.0;
    }
    void beatAnswers() {
        QFETCH(Reply, reply);
        QFETCH(QStringList, lines);
        QFETCH(bool, running);
        QFETCH(int, revocations);
        QFETCH(double, interval);
        // The timer has to run first, or isRunning() could not show whether the answer stopped it.
        // The log is cleared afterwards, so the expected lines begin with the beat.
        m_service->scheduleTimer();
        m_log->clear();
        m_backend->answer(kHeartbeatPath, reply);
        QSignalSpy revoked(&NotificationCenter::shared(), &NotificationCenter::deviceRevoked);

        QVERIFY(beat());
        // Compares the complete list in order: for 404 and 401 the cause comes before the line
        // about stopping.
        QCOMPARE(heartbeatLines(), lines);
        QCOMPARE(m_service->isRunning(), running);
        QCOMPARE(revoked.size(), revocations);
        QCOMPARE(m_service->intervalSeconds(), interval);
    }

    // A lost beat is logged as an error, a lost goodbye as information.
    void transportFailure_data() {
        QTest::addColumn<bool>("goodbye");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("beat") << false
                              << logLine("error", "AppHeartbeat", "Heartbeat request failed: ");
        QTest::newRow("goodbye") << true
                                 << logLine("info", "AppHeartbeat", "Goodbye best-effort failed: ");
    }
    void transportFailure() {
        QFETCH(bool, goodbye);
        QFETCH(QString, prefix);
        m_service->scheduleTimer();
        m_log->clear();
        m_backend->answer(kHeartbeatPath, Reply::dropConnection());
        QVERIFY(goodbye ? this->goodbye() : beat());
        const QStringList lines = heartbeatLines();
        QCOMPARE(lines.size(), 1);
        // The text behind the prefix comes from the failed request, so it is not compared. It must
        // not be empty, though, or the line would give no cause.
        QVERIFY2(lines.first().startsWith(prefix) && lines.first().size() > prefix.size(),
                 qPrintable(lines.first()));
        // A dropped connection neither stops the timer nor slows it down as a 429 would.
        QVERIFY(m_service->isRunning());
        QCOMPARE(m_service->intervalSeconds(), 60.0);
    }

    // The answers in turn, each to its own beat: the interval afterwards, the adjustments
    // logged and the period of the replaced timer.
    void intervalFromAnswers_data() {
        QTest::addColumn<QList<Reply>>("answers");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QStringList>("adjustments");
        QTest::addColumn<qint64>("periodMs");
        const auto adjusted = [](const char* seconds) {
            return logLine("info", "AppHeartbeat",
                           QStringLiteral("Heartbeat interval adjusted to %1s").arg(seconds));
        };
        const Reply rateLimited = Reply::json(429, "{}");
        const Reply withoutKey = Reply::json(200, R"({"status":"ok"})");
        QTest::newRow("300") << QList{intervalAnswer("300")} << 300.0
                             << QStringList{adjusted("300")} << qint64(300000);
        // The second 300 equals the interval in use, so one adjustment is logged and not two.
        QTest::newRow("300 twice") << QList{intervalAnswer("300"), intervalAnswer("300")} << 300.0
                                   << QStringList{adjusted("300")} << qint64(300000);
        QTest::newRow("300 then 45")
            << QList{intervalAnswer("300"), intervalAnswer("45")} << 45.0
            << QStringList{adjusted("300"), adjusted("45")} << qint64(45000);
        QTest::newRow("the current 60")
            << QList{intervalAnswer("60")} << 60.0 << QStringList() << qint64(60000);
        // Zero and negative values are ignored, and the 60 s stay.
        QTest::newRow("0") << QList{intervalAnswer("0")} << 60.0 << QStringList() << qint64(60000);
        QTest::newRow("negative") << QList{intervalAnswer("-300")} << 60.0 << QStringList()
                                  << qint64(60000);
        QTest::newRow("fraction") << QList{intervalAnswer("300.5")} << 60.0 << QStringList()
                                  << qint64(60000);
        // The JSON library reads 300.0 as a floating-point number. The value must be an integer in
        // the JSON itself, so this is ignored just like 300.5.
        QTest::newRow("whole number written as a fraction")
            << QList{intervalAnswer("300.0")} << 60.0 << QStringList() << qint64(60000);
        QTest::newRow("string") << QList{intervalAnswer("\"300\"")} << 60.0 << QStringList()
                                << qint64(60000);
        QTest::newRow("null") << QList{intervalAnswer("null")} << 60.0 << QStringList()
                              << qint64(60000);
        QTest::newRow("429") << QList{rateLimited} << 120.0 << QStringList() << qint64(120000);
        // The back-off is a fixed 120 s and not a multiple of the current interval: after 300 it
        // shortens the wait, where doubling would give 600. It writes no adjustment line.
        QTest::newRow("300 then 429") << QList{intervalAnswer("300"), rateLimited} << 120.0
                                      << QStringList{adjusted("300")} << qint64(120000);
        // A later success does not end the back-off by itself: without a new interval in the
        // answer, 120 s remain.
        QTest::newRow("429 then 200 without the key")
            << QList{rateLimited, withoutKey} << 120.0 << QStringList() << qint64(120000);
        // The answer names the interval the back-off has already set, so nothing is logged.
        QTest::newRow("429 then 200 with 120") << QList{rateLimited, intervalAnswer("120")} << 120.0
                                               << QStringList() << qint64(120000);
        QTest::newRow("429 then 300") << QList{rateLimited, intervalAnswer("300")} << 300.0
                                      << QStringList{adjusted("300")} << qint64(300000);
        // Longer than QTimer's int milliseconds: the timer holds its largest period.
        QTest::newRow("2^32 seconds")
            << QList{intervalAnswer("4294967296")} << 4294967296.0
            << QStringList{adjusted("4294967296")} << qint64(std::numeric_limits<int>::max());
        // The interval is kept as a double, which cannot hold 2^64 - 1. The nearest double is
        // 2^64, so the log line ends in 616 although the answer ended in 615. The expected literal
        // is rounded the same way.
        QTest::newRow("largest unsigned 64-bit integer")
            << QList{intervalAnswer("18446744073709551615")} << 18446744073709551615.0
            << QStringList{adjusted("18446744073709551616")}
            << qint64(std::numeric_limits<int>::max());
    }
    void intervalFromAnswers() {
        QFETCH(QList<Reply>, answers);
        QFETCH(double, interval);
        QFETCH(QStringList, adjustments);
        QFETCH(qint64, periodMs);
        m_service->scheduleTimer();
        // The backend gives these answers in turn, one to each beat, so the loop below sends as
        // many beats as there are answers.
        m_backend->answer(kHeartbeatPath, answers);
        for (qsizetype index = 0; index < answers.size(); ++index)
            QVERIFY(beat());

        QCOMPARE(m_service->intervalSeconds(), interval);
        // Filtered because a 429 also logs its own line about backing off, which is not an
        // adjustment.
        QCOMPARE(heartbeatLines().filter(QStringLiteral("Heartbeat interval adjusted")),
                 adjustments);
        QVERIFY(m_service->isRunning());
        // The stored interval alone would not show that the running timer was replaced, so the
        // timer's own period is compared too.
        QCOMPARE(m_service->timerPeriod(), std::optional(std::chrono::milliseconds(periodMs)));
    }

    // After a wake the periodic timer starts again only once the catch-up beat has been
    // answered, so the next beat comes a full interval after it. While the beat is on its way
    // the old timer runs on: its time left keeps shrinking (waited for here, a second of it),
    // and only the answer gives back the whole interval.
    void wakeReschedulesAfterTheCatchUpBeat() {
        using namespace std::chrono_literals;
        m_service->scheduleTimer();
        std::chrono::milliseconds leftWhileInFlight{0};
        // The callback runs while the beat is unanswered. The wait inside it holds the answer back
        // until the old timer has gone below 59 of its 60 s.
        m_backend->whileInFlight(kHeartbeatPath, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(m_service->timeToNextBeat() < 59s, kWaitMs);
            leftWhileInFlight = m_service->timeToNextBeat().value_or(0ms);
        });

        QVERIFY(finishTask(m_service->sendCatchUpBeat())->done);

        QCOMPARE(m_backend->requests(kHeartbeatPath).size(), 1);
        // An empty optional compares less than 59 s, so a stopped timer would end the wait above
        // at once and leave 0 ms here. This check rules that out.
        QVERIFY(leftWhileInFlight > 0ms);
        const auto left = m_service->timeToNextBeat();
        QVERIFY(left.has_value());
        // The time left was below 59 s during the beat. A restarted timer has close to 60 s again,
        // while one that just ran on would have less than before.
        QVERIFY2(*left > leftWhileInFlight, qPrintable(QStringLiteral("%1 ms left, %2 ms before")
                                                           .arg(left->count())
                                                           .arg(leftWhileInFlight.count())));
    }

    // "member_type" reaches the pairing service only as a string.
    void memberTypeFromAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QString>>("memberType");
        QTest::newRow("string") << QByteArray(R"({"member_type":"teen"})")
                                << std::optional<QString>("teen");
        QTest::newRow("with an interval")
            << QByteArray(R"({"next_heartbeat_in":90,"member_type":"parent"})")
            << std::optional<QString>("parent");
        // A number, a null and a missing key all leave the member type unset, and none of them
        // makes the beat fail.
        QTest::newRow("not a string")
            << QByteArray(R"({"member_type":7})") << std::optional<QString>();
        QTest::newRow("null") << QByteArray(R"({"member_type":null})") << std::optional<QString>();
        QTest::newRow("absent") << QByteArray(R"({"status":"ok"})") << std::optional<QString>();
    }
    void memberTypeFromAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QString>, memberType);
        // Cleared first, so that a type found afterwards must come from the answer and the rows
        // without a usable string start with none.
        PairingService::shared().updateMemberType(std::nullopt);
        m_backend->answer(kHeartbeatPath, Reply::json(200, answer));
        QVERIFY(beat());
        QCOMPARE(PairingService::shared().memberType(), memberType);
        // The type has to be stored as well, not just held in the pairing service's memory.
        QCOMPARE(Preferences::string(QStringLiteral("memberType")), memberType);
    }

    // A goodbye without credentials is not sent (a beat's rows are with the screen-time
    // poll's in the reporting lifecycle test).
    void goodbyeWithoutCredentials_data() {
        QTest::addColumn<std::optional<qint64>>("deviceId");
        QTest::addColumn<bool>("hasToken");
        // An id of 0 is stored here but counts as missing; 0 is also what the typed key gives when
        // no id is stored.
        QTest::newRow("device id 0") << std::optional<qint64>(0) << true;
        QTest::newRow("no device token") << std::optional<qint64>(kTestDeviceId) << false;
    }
    void goodbyeWithoutCredentials() {
        QFETCH(std::optional<qint64>, deviceId);
        QFETCH(bool, hasToken);
        // Starts from reset stores, so that the credentials present are those the row adds.
        resetStores();
        if (deviceId)
            Preferences::setInteger(QStringLiteral("deviceId"), *deviceId);
        if (hasToken)
            CredentialStore::shared().save(kTestDeviceToken, CredentialKey::deviceToken);
        // A skipped goodbye still finishes, so code that waits for it is not left hanging.
        QVERIFY(goodbye());
        QCOMPARE(
            heartbeatLines(),
            QStringList{logLine("info", "AppHeartbeat",
                                QStringLiteral("Skipping goodbye \u2014 missing credentials"))});
        QVERIFY(m_backend->requests().isEmpty());
    }

    // A goodbye's answer is only logged: no status stops, revokes or reschedules anything.
    void goodbyeAnswers_data() {
        QTest::addColumn<int>("status");
        for (const int status : {200, 401, 404, 429, 500})
            QTest::addRow("%d", status) << status;
    }
    void goodbyeAnswers() {
        QFETCH(int, status);
        m_service->scheduleTimer();
        const auto period = m_service->timerPeriod();
        m_log->clear();
        // The body carries an interval of 300 with each status. If a goodbye read its answer as a
        // beat does, a 200 would change the 60 s checked below.
        m_backend->answer(kHeartbeatPath, Reply::json(status, R"({"next_heartbeat_in":300})"));
        QSignalSpy revoked(&NotificationCenter::shared(), &NotificationCenter::deviceRevoked);
        QVERIFY(goodbye());
        QCOMPARE(heartbeatLines(),
                 QStringList{logLine("info", "AppHeartbeat",
                                     QStringLiteral("Goodbye sent (reason: device_sleeping, "
                                                    "HTTP %1)")
                                         .arg(status))});
        QVERIFY(m_service->isRunning());
        QCOMPARE(m_service->timerPeriod(), period);
        QCOMPARE(m_service->intervalSeconds(), 60.0);
        QCOMPARE(revoked.size(), 0);
    }

    // The goodbye gives up after its own 5 s, well before the client's 15 s limit: at half
    // time 2.5 s against 7.5 s, a margin no loaded machine takes up.
    void goodbyeTimesOut() {
        m_service->scheduleTimer();
        const auto period = m_service->timerPeriod();
        setTimeScaleForTesting(0.5);
        m_log->clear();
        m_backend->answer(kHeartbeatPath, Reply::neverAnswer());
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(goodbye());
        // An upper limit is enough here: ending before 7.5 s means that the client's own limit
        // cannot be what ended the request.
        QVERIFY2(elapsed.elapsed() < 7500, qPrintable(QString::number(elapsed.elapsed())));
        // The text shows that the request ran into its time limit and did not fail for another
        // reason, such as a lost connection.
        QCOMPARE(heartbeatLines(),
                 QStringList{logLine("info", "AppHeartbeat",
                                     "Goodbye best-effort failed: The request timed out.")});
        QVERIFY(m_service->isRunning());
        QCOMPARE(m_service->timerPeriod(), period);
    }

    // A token the backend has not accepted is retried on every beat answered with 200,
    // before the answer is read: a 409 keeps it pending, a 200 stores it.
    void beatRetriesPendingPushToken() {
        PushTokenService& push = PushTokenService::shared();
        const QString token = QStringLiteral("0a1b2c3d4e5f");
        push.setEnabled(true);
        push.setLocalToken(token);
        // Four beats take these answers in turn: 200, 500, 200 with an interval, 200. The two
        // upload answers go to the first and the third beat, as the second fails and the fourth
        // has nothing left to send.
        m_backend->answer(kHeartbeatPath, {Reply::json(200, "{}"), Reply::json(500, "{}"),
                                           intervalAnswer("300"), Reply::json(200, "{}")});
        m_backend->answer(kPushTokenPath, {Reply::json(409, "{}"), Reply::json(200, "{}")});

        QVERIFY(beat());
        QCOMPARE(m_backend->requests(kPushTokenPath).size(), 1);
        QVERIFY(m_log->contains(
            QStringLiteral("error PushToken: Push token upload: platform mismatch (HTTP 409)")));
        QVERIFY(push.hasPendingToken());

        QVERIFY(beat()); // 500: no upload
        QCOMPARE(m_backend->requests(kPushTokenPath).size(), 1);

        // The beat's answer waits for the upload: while the upload is on its way, the
        // interval the answer carries is not applied yet.
        std::optional<double> intervalDuringUpload;
        // The callback runs while the upload is unanswered. If no upload came, the optional would
        // stay empty and the comparison with 60 would fail.
        m_backend->whileInFlight(kPushTokenPath,
                                 [&] { intervalDuringUpload = m_service->intervalSeconds(); });
        QVERIFY(beat());
        QCOMPARE(intervalDuringUpload, std::optional(60.0));
        QCOMPARE(m_service->intervalSeconds(), 300.0);
        // Index 1 is the second upload, the one that is accepted. It sends the same token again,
        // after the 409 had left it pending.
        QCOMPARE_JSON(m_backend->jsonBody(kPushTokenPath, 1),
                      (nlohmann::json{{"push_token", token.toStdString()}}));
        QCOMPARE(push.lastUploadedToken(), std::optional(token));
        QVERIFY(!push.hasPendingToken());

        QVERIFY(beat()); // accepted already: nothing to send
        QCOMPARE(m_backend->requests(kPushTokenPath).size(), 2);
        const QList<RecordingBackend::Request> all = m_backend->requests();
        // Request 0 is the first beat, so the upload at index 1 came before the second beat and
        // did not wait for it.
        QCOMPARE(all.at(1).path, kPushTokenPath); // the upload followed the first beat
    }
};

KINDREL_TEST_MAIN(AppHeartbeatTest)
#include "test_app_heartbeat.moc"
