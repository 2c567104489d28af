/*
 * Tests the backend simulator from outside, as a separate process reached over HTTP. Each test
 * function, and each data row, gets a new simulator from init(), starts it with the options it
 * needs, and has it stopped in cleanup(). Tests play two roles: request() acts as a client of the
 * device API, while control() arranges state, scripts answers and reads back what the simulator
 * recorded. Most checks therefore set up through control(), call the API, and compare the status
 * and JSON. Only the bad-option test runs the executable directly, because there no server should
 * come up.
 */
#include "support/BackendSimProcess.h"
#include "support/JsonCompare.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace kindrel;
using namespace std::chrono_literals;
using nlohmann::json;
using test::BackendSimProcess;
using test::HttpExchange;
using test::kWaitMs;

namespace {

// Holds letters as well as digits, so that toUpper() in the refusal rows really yields a
// different, upper-case token.
const QByteArray kToken = "3f9c2a7be01d4c58a6e2f7b9c0d1e2f3a4b5c6d7e8f90a1b2c3d4e5f6a7b8c9d";
// Equally well formed, so a call that carries it is refused for whose token it is and not for its
// format. It also serves as the token of a second device in the pairing tests.
const QByteArray kOtherToken = "0000000000000000000000000000000000000000000000000000000000000001";
const BackendSimProcess::Headers kJson{{"Content-Type", "application/json"}};

BackendSimProcess::Headers bearer(const QByteArray& token) {
    return {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
}

// Inserts the code and token unchecked, so that the refusal rows can send malformed values in an
// otherwise complete body.
QByteArray pairBody(const QString& code, const QByteArray& token = kToken) {
    return QByteArray::fromStdString(json{
        {"code", code.toStdString()},
        {"device_token", token.toStdString()},
        {"platform", "linux"},
        {"device_name", "Study PC"},
        {"stable_device_id",
         "5b1e0c9a-stable"}}.dump());
}

QByteArray previewBody(const QString& code) {
    return QByteArray::fromStdString(json{{"code", code.toStdString()}}.dump());
}

} // namespace

class BackendSimTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendSimProcess> m_sim;
    // Tells cleanup() whether there is a running simulator to stop. Without it, a failed start
    // would be reported a second time as an unclean exit.
    bool m_started = false;

    // Remembers the result for cleanup(), so tests start the simulator through here and not
    // through m_sim directly.
    bool startSim(const QStringList& arguments) {
        m_started = m_sim->start(arguments);
        return m_started;
    }

    HttpExchange pair(const QString& code, const QByteArray& token = kToken) {
        return m_sim->request("POST", "/api/devices/pair", kJson, pairBody(code, token));
    }

private slots:
    // Qt Test calls this before every test function and before every data row, so no codes,
    // devices or scripts carry over from one row to the next.
    void init() {
        m_sim = std::make_unique<BackendSimProcess>();
        m_started = false;
    }

    // Every test ends with SIGTERM, which must end the simulator cleanly.
    void cleanup() {
        if (m_started)
            QVERIFY2(m_sim->stop(), "simulator did not exit cleanly on SIGTERM");
        m_sim.reset();
    }

    void previewAndPairTheSeededCode() {
        QVERIFY(startSim({"--demo-family"}));
        const QString code = m_sim->pairingCode();
        // The alphabet leaves out I, L, O, 0 and 1, so a code such as "K7QX" matches and "K1OX"
        // does not.
        QVERIFY2(QRegularExpression("^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{4}$").match(code).hasMatch(),
                 qPrintable(code));

        // The preview comes before the pairing with the same code, so the 200 from pair() below
        // also shows that a preview does not use the code up.
        const auto preview =
            m_sim->request("POST", "/api/family/pair/preview", kJson, previewBody(code));
        QCOMPARE(preview.status, 200);
        QCOMPARE_JSON(preview.json()["member_name"], "Mia Lindgren");
        QCOMPARE_JSON(preview.json()["profile_name"], "Mia");
        QVERIFY(preview.json()["expires_at"].is_string());

        const auto paired = pair(code);
        QCOMPARE(paired.status, 200);
        const json answer = paired.json();
        QVERIFY(answer["device_id"].is_number_integer());
        QVERIFY(answer["profile_id"].is_number_integer());
        QCOMPARE_JSON(answer["config_code"], "mia7f3c2");
        for (const char* key : {"profile_name", "doh_url", "dot_url", "message", "member_type",
                                "device_config_code", "device_doh_url"})
            QVERIFY2(answer[key].is_string(), key);

        // The token sent with the pair request is the new device's bearer token.
        const auto id = QString::number(answer["device_id"].get<qint64>());
        const auto profile =
            m_sim->request("GET", "/api/devices/" + id + "/member/profile", bearer(kToken));
        QCOMPARE(profile.status, 200);
        // Compares the whole object, so an extra field fails as well. The additional parentheses
        // keep the preprocessor from splitting the braced list at its commas into several macro
        // arguments.
        QCOMPARE_JSON(profile.json(), (json{{"id", 1},
                                            {"first_name", "Mia"},
                                            {"age_group", "child"},
                                            {"family_name", "Lindgren"}}));
    }

    void pairRefusals_data() {
        QTest::addColumn<QByteArray>("codeSetup"); // a /_sim/codes body, or empty
        QTest::addColumn<QByteArray>("requestBody");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorCode");

        // The rows that share this setup have a valid, unused code in place, so their refusal
        // comes from the request itself and not from a missing code.
        const QByteArray wxyz = R"({"code":"WXYZ"})";
        QTest::newRow("unknown code") << QByteArray() << pairBody("WXYZ") << 404 << "INVALID_CODE";
        QTest::newRow("code in lower case") << wxyz << pairBody("wxyz") << 404 << "INVALID_CODE";
        QTest::newRow("expired") << QByteArray(R"({"code":"WXYZ","expires_in":0})")
                                 << pairBody("WXYZ") << 410 << "CODE_EXPIRED";
        QTest::newRow("used") << QByteArray(R"({"code":"WXYZ","used":true})") << pairBody("WXYZ")
                              << 409 << "CODE_USED";
        // A limit of 0 is already reached with no device paired, so the very first pairing is
        // refused without any preparation.
        QTest::newRow("device limit")
            << QByteArray(
                   R"({"code":"WXYZ","profile":{"name":"Full","config_code":"f1","device_limit":0}})")
            << pairBody("WXYZ") << 409 << "DEVICE_LIMIT_REACHED";
        // Written by hand because pairBody() has no app_version. The row shows that an optional
        // key may be absent, as in the other rows, but may not be null.
        QTest::newRow("optional key sent as null")
            << wxyz
            << QByteArray(R"({"code":"WXYZ","device_token":")" + kToken +
                          R"(","platform":"linux","app_version":null})")
            << 400 << "INVALID_REQUEST";
        QTest::newRow("token not lower-case hex")
            << wxyz << pairBody("WXYZ", kToken.toUpper()) << 400 << "INVALID_REQUEST";
        QTest::newRow("body not JSON")
            << wxyz << QByteArray("code=WXYZ") << 400 << "INVALID_REQUEST";
    }
    void pairRefusals() {
        QFETCH(QByteArray, codeSetup);
        QFETCH(QByteArray, requestBody);
        QFETCH(int, status);
        QFETCH(QString, errorCode);
        QVERIFY(startSim({"--demo-family"}));
        // Only the "unknown code" row leaves the setup empty; it relies on WXYZ not being there
        // unless a test adds it.
        if (!codeSetup.isEmpty())
            QCOMPARE(m_sim->control("codes", json::parse(codeSetup.toStdString())).status, 200);

        const auto answer = m_sim->request("POST", "/api/devices/pair", kJson, requestBody);
        QCOMPARE(answer.status, status);
        QVERIFY(answer.json()["error"].is_string());
        QCOMPARE_JSON(answer.json()["error_code"], errorCode.toStdString());
        // The details text is required for malformed requests only; the 404, 409 and 410 rows do
        // not check for it.
        if (status == 400)
            QVERIFY(answer.json()["details"].is_string());
    }

    void deviceLimitCountsOnlyActiveDevices() {
        QVERIFY(startSim({"--demo-family"}));
        const json profile{{"name", "One"}, {"config_code", "one1"}, {"device_limit", 1}};
        QCOMPARE(m_sim->control("codes", {{"code", "AAAA"}, {"profile", profile}}).status, 200);
        // The call above created the profile together with code AAAA, and its id is read from the
        // end of the list. This relies on new profiles being appended after the demo family's own.
        const qint64 profileId = m_sim->control("state").json()["family"]["profiles"].back()["id"];
        // These codes name the existing profile by id, so all three codes draw on the same limit
        // of one device.
        for (const char* code : {"BBBB", "CCCC"})
            QCOMPARE(m_sim->control("codes", {{"code", code}, {"profile_id", profileId}}).status,
                     200);

        const auto first = pair("AAAA");
        QCOMPARE(first.status, 200);
        // AAAA took the only place, so BBBB is refused until the first device is revoked. The last
        // pairing uses the fresh code CCCC, so its success does not depend on what the refused
        // attempt did to BBBB.
        QCOMPARE_JSON(pair("BBBB", kOtherToken).json()["error_code"], "DEVICE_LIMIT_REACHED");
        QCOMPARE(m_sim->control("revoke", {{"device_id", first.json()["device_id"]}}).status, 200);
        QCOMPARE(pair("CCCC", kOtherToken).status, 200);
    }

    void bearerTokenAcceptedThenRefusedAfterRevoke() {
        QVERIFY(startSim({"--device", "42:" + kToken}));
        // One row of the authorization check. namesDevice is false where the path carries no
        // device id and the token alone tells which device is calling.
        struct Call {
            QByteArray method;
            QString path;
            QByteArray body;
            bool namesDevice;
        };
        const QList<Call> calls{
            {"GET", "/api/devices/42/member/profile", {}, true},
            {"POST", "/api/devices/42/heartbeat", R"({"source":"app"})", true},
            {"PUT", "/api/devices/42/push-token", R"({"push_token":"c0ffee"})", true},
            {"DELETE", "/api/devices/42/push-token", {}, true},
            {"GET", "/api/device/screen-time/status", {}, false},
        };
        // Each endpoint is tried with the right token, a foreign token and no token. Where the
        // path names a device, the right token is also tried on device 43, which must give 401
        // just as a wrong token does.
        for (const Call& call : calls) {
            QCOMPARE(m_sim->request(call.method, call.path, bearer(kToken), call.body).status, 200);
            QCOMPARE(m_sim->request(call.method, call.path, bearer(kOtherToken), call.body).status,
                     401);
            QCOMPARE(m_sim->request(call.method, call.path, kJson, call.body).status, 401);
            if (call.namesDevice) {
                QString otherDevice = call.path;
                otherDevice.replace("/42/", "/43/");
                QCOMPARE(m_sim->request(call.method, otherDevice, bearer(kToken), call.body).status,
                         401);
            }
        }

        // The loop above had every call accepted with this token, so the 401 answers that follow
        // can only come from the revocation.
        QCOMPARE(m_sim->control("revoke", {{"device_id", 42}}).status, 200);
        for (const Call& call : calls)
            QCOMPARE(m_sim->request(call.method, call.path, bearer(kToken), call.body).status, 401);
    }

    void heartbeatAndScreenTimeFollowControl() {
        QVERIFY(startSim({"--device", "42:" + kToken, "--heartbeat-interval", "90"}));
        // Sends a new heartbeat on every use, which matters for the heartbeat_count check below.
        const auto beat = [this] {
            return m_sim
                ->request("POST", "/api/devices/42/heartbeat", bearer(kToken),
                          R"({"source":"app"})")
                .json();
        };
        QCOMPARE_JSON(
            beat(), (json{{"status", "ok"}, {"next_heartbeat_in", 90}, {"member_type", "child"}}));
        // The fractional interval must come back unrounded, and a null member_type takes the field
        // out of the answer altogether: the next comparison is against an object without that key.
        QCOMPARE(
            m_sim->control("heartbeat", {{"next_heartbeat_in", 300.5}, {"member_type", nullptr}})
                .status,
            200);
        QCOMPARE_JSON(beat(), (json{{"status", "ok"}, {"next_heartbeat_in", 300.5}}));
        // beat() has run twice by now, once before and once after the control call, and changing
        // the settings must not reset the count.
        QCOMPARE_JSON(m_sim->control("state").json()["family"]["devices"][0]["heartbeat_count"], 2);

        const json record{{"is_blocked", true},        {"block_reason", "bedtime"},
                          {"is_paused", false},        {"has_limit", true},
                          {"daily_limit_minutes", 90}, {"minutes_remaining", 0}};
        QCOMPARE(m_sim->control("screen-time", {{"device_id", 42}, {"status", record}}).status,
                 200);
        const auto status = m_sim->request("GET", "/api/device/screen-time/status", bearer(kToken));
        QCOMPARE(status.status, 200);
        QCOMPARE_JSON(status.json(), record);
        // A null status removes the record, after which the endpoint answers 404 and not an empty
        // or default record.
        QCOMPARE(m_sim->control("screen-time", {{"device_id", 42}, {"status", nullptr}}).status,
                 200);
        QCOMPARE(m_sim->request("GET", "/api/device/screen-time/status", bearer(kToken)).status,
                 404);
    }

    void scriptedAnswerServedForExactlyNCalls() {
        QVERIFY(startSim({"--demo-family"}));
        const QByteArray body = previewBody(m_sim->pairingCode());
        // Scripts for one endpoint queue up in the order they are sent. Calls 1 and 2 use this
        // one, call 3 gets the delayed model answer from the next, and call 4 finds no script
        // left.
        QCOMPARE(m_sim
                     ->control("script", {{"endpoint", "preview"},
                                          {"count", 2},
                                          {"status", 503},
                                          {"raw_body", "<html>busy</html>"}})
                     .status,
                 200);
        // A delay without a status still lets the model answer.
        QCOMPARE(m_sim->control("script", {{"endpoint", "preview"}, {"delay_ms", 20}}).status, 200);

        for (int call = 1; call <= 2; ++call) {
            const auto scripted = m_sim->request("POST", "/api/family/pair/preview", kJson, body);
            QCOMPARE(scripted.status, 503);
            QCOMPARE(scripted.body, QByteArray("<html>busy</html>"));
        }
        // Other endpoints are not affected by the preview's script.
        QCOMPARE(pair("ZZZZ").status, 404);
        for (int call = 3; call <= 4; ++call) {
            const auto model = m_sim->request("POST", "/api/family/pair/preview", kJson, body);
            QCOMPARE(model.status, 200);
            QCOMPARE_JSON(model.json()["member_name"], "Mia Lindgren");
        }
        // Used-up scripts are removed from the state, so an empty list shows that the pairing call
        // and the four previews left nothing pending.
        QVERIFY(m_sim->control("state").json()["scripts"].empty());
    }

    void scriptedFaults_data() {
        // "count" is how many requests the fault applies to, and "answers" whether the client sees
        // the exchange end within its timeout, if only with an error.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("answers");
        QTest::newRow("no answer") << QByteArray(R"({"action":"no_answer"})") << 1 << false;
        // Qt's network access manager silently sends a request again when the connection
        // closes before a byte of answer, so a client built on it needs two drops to see one.
        QTest::newRow("dropped connection") << QByteArray(R"({"action":"drop"})") << 2 << true;
        QTest::newRow("body cut off")
            << QByteArray(
                   R"({"action":"partial_body","status":200,"body":{"member_name":"Mia"},"partial_bytes":5})")
            << 1 << true;
    }
    void scriptedFaults() {
        QFETCH(QByteArray, script);
        QFETCH(int, count);
        QFETCH(bool, answers);
        QVERIFY(startSim({"--demo-family"}));
        json request = json::parse(script.toStdString());
        request["endpoint"] = "preview";
        request["count"] = count;
        QCOMPARE(m_sim->control("script", request).status, 200);

        const QByteArray body = previewBody(m_sim->pairingCode());
        // Long enough for a loaded machine to see a fault's end; only "no answer" waits it out.
        const auto faulty = m_sim->request("POST", "/api/family/pair/preview", kJson, body, 3s);
        QCOMPARE(faulty.finished, answers);
        // A dropped or shortened answer still ends the exchange, but it must surface as a network
        // error. A request that got no answer at all has only its finished flag checked.
        if (answers)
            QVERIFY(faulty.error != QNetworkReply::NoError);
        // Read before the final request, which would add a record. In the dropped-connection row
        // the expected 2 also confirms that one request() call reached the simulator twice.
        QCOMPARE(m_sim->control("log").json().size(), size_t(count));
        // The fault has used up its count, so the same request now gets the normal answer.
        QCOMPARE(m_sim->request("POST", "/api/family/pair/preview", kJson, body).status, 200);
    }

    // A held answer goes out when the test releases it, not before, and is the one the script
    // or the model gives; other calls are answered meanwhile.
    void heldAnswerWaitsForTheRelease_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("status");
        QTest::newRow("the model's answer") << QByteArray(R"({"hold":true})") << 200;
        QTest::newRow("a scripted answer") << QByteArray(R"({"hold":true,"status":503})") << 503;
    }
    void heldAnswerWaitsForTheRelease() {
        QFETCH(QByteArray, script);
        QFETCH(int, status);
        QVERIFY(startSim({"--demo-family"}));
        json request = json::parse(script.toStdString());
        request["endpoint"] = "preview";
        QCOMPARE(m_sim->control("script", request).status, 200);
        const QByteArray body = previewBody(m_sim->pairingCode());

        // The held request needs a manager of its own so that the test can carry on while it is
        // pending. Declared before the reply, the manager is destroyed after it; the other way
        // round it would delete the reply, its child, and the unique_ptr would delete it again.
        QNetworkAccessManager network;
        QNetworkRequest held(QUrl(m_sim->baseUrl() + "/api/family/pair/preview"));
        held.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const std::unique_ptr<QNetworkReply> reply(network.post(held, body));
        // Waits until the simulator has really taken the first request. Otherwise the next one
        // could arrive earlier, use up the script and be held in its place.
        QTRY_COMPARE(m_sim->heldAnswers(), 1);
        QCOMPARE(m_sim->request("POST", "/api/family/pair/preview", kJson, body).status, 200);
        // A complete exchange has passed since the hold, so a reply that was merely slow would
        // probably have shown up by now.
        QVERIFY(!reply->isFinished());

        QVERIFY(m_sim->releaseHeldAnswers());
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(m_sim->heldAnswers(), 0);
    }

    void requestLogHoldsMethodPathHeadersAndBody() {
        QTemporaryDir dir;
        const QString logPath = dir.filePath("requests.jsonl");
        QVERIFY(startSim({"--device", "42:" + kToken, "--log", logPath}));
        QVERIFY(!m_sim->startupOutput().contains(kToken));

        // The non-ASCII note checks that the body is logged with its UTF-8 bytes intact, since it
        // is compared with the exact string that was sent.
        const QByteArray beat = R"({"source":"app","timestamp":1765860000,"note":"ünïcode"})";
        QCOMPARE(m_sim->request("POST", "/api/devices/42/heartbeat", bearer(kToken), beat).status,
                 200);
        // A path outside the API is recorded too: its endpoint is null, and the query is kept
        // apart from the path, "/api/nowhere" and "x=1".
        QCOMPARE(m_sim->request("GET", "/api/nowhere?x=1").status, 404);

        const json log = m_sim->control("log").json();
        QCOMPARE(log.size(), 2u); // control calls are not recorded
        const json& first = log[0];
        QCOMPARE_JSON(first["method"], "POST");
        QCOMPARE_JSON(first["path"], "/api/devices/42/heartbeat");
        QCOMPARE_JSON(first["headers"]["Authorization"], "Bearer " + kToken.toStdString());
        QCOMPARE_JSON(first["headers"]["Content-Type"], "application/json");
        QCOMPARE_JSON(first["body"], beat.toStdString());
        QCOMPARE_JSON(first["endpoint"], "heartbeat");
        QCOMPARE_JSON(first["answer"]["status"], 200);
        QCOMPARE_JSON(log[1]["path"], "/api/nowhere");
        QCOMPARE_JSON(log[1]["query"], "x=1");
        QVERIFY(log[1]["endpoint"].is_null());

        // The file holds the same records, one per line, readable while the simulator runs.
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two records and the empty rest after the last newline
        QVERIFY(lines[2].isEmpty());
        for (int i = 0; i < 2; ++i)
            QCOMPARE_JSON(json::parse(lines[i].toStdString()), log[i]);
    }

    void resetRestoresTheStartState() {
        QTemporaryDir dir;
        const QString logPath = dir.filePath("requests.jsonl");
        // The steps that follow change each kind of state once: they use the code, revoke the
        // device, queue a failing answer and fill the log. The pairing comes before the script,
        // which would otherwise turn it into a 500.
        QVERIFY(startSim({"--device", "42:" + kToken, "--log", logPath}));
        const QString code = m_sim->pairingCode();
        QCOMPARE(pair(code, kOtherToken).status, 200);
        QCOMPARE(m_sim->control("revoke", {{"device_id", 42}}).status, 200);
        QCOMPARE(m_sim->control("script", {{"endpoint", "pair"}, {"status", 500}}).status, 200);

        QCOMPARE(m_sim->control("reset", json::object()).status, 200);
        QVERIFY(m_sim->control("log").json().empty());
        // The log file is emptied along with the log in memory.
        QCOMPARE(QFile(logPath).size(), 0);
        // Succeeds only if the revocation was undone. The pairing after it needs both an unused
        // code and the scripted 500 gone.
        QCOMPARE(m_sim->request("GET", "/api/devices/42/member/profile", bearer(kToken)).status,
                 200);
        QCOMPARE(pair(code, kOtherToken).status, 200);
        // Just the two requests made since the reset are counted.
        QCOMPARE(m_sim->control("log").json().size(), 2u);
    }

    void servesHttpsWithTheGivenCertificate() {
        QTemporaryDir dir;
        const auto certificates = test::makeTestCertificates(dir.path());
        QVERIFY(certificates);
        QVERIFY(startSim({"--demo-family", "--cert", certificates->serverCertificatePath, "--key",
                          certificates->serverKeyPath}));
        QVERIFY(m_sim->baseUrl().startsWith("https://127.0.0.1:"));
        const QByteArray body = previewBody(m_sim->pairingCode());

        // Must run before trust(): the test's own CA is unknown to the client at first, so the
        // handshake fails. The same request then succeeds, which shows that the certificate was
        // the only obstacle.
        const auto untrusted = m_sim->request("POST", "/api/family/pair/preview", kJson, body);
        QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
        m_sim->trust(QSslCertificate::fromPath(certificates->caCertificatePath));
        QCOMPARE(m_sim->request("POST", "/api/family/pair/preview", kJson, body).status, 200);
    }

    // Each row has one fault that must be found at start-up: an option without its partner, a
    // value without its token part, a port above 65535, or files that do not exist.
    void refusesBadOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("certificate without key") << QStringList{"--cert", "/nonexistent.pem"};
        QTest::newRow("device without token") << QStringList{"--device", "42"};
        QTest::newRow("port out of range") << QStringList{"--port", "70000"};
        QTest::newRow("unreadable certificate")
            << QStringList{"--cert", "/nonexistent.pem", "--key", "/nonexistent.key"};
    }
    void refusesBadOptions() {
        QFETCH(QStringList, arguments);
        // Runs the executable without startSim(), so m_started stays false and cleanup() has
        // nothing to stop.
        QProcess process;
        process.start(qEnvironmentVariable("KINDREL_BACKEND_SIM"), arguments);
        QVERIFY(process.waitForFinished(kWaitMs));
        // Checked first because the exit code has no meaning after a crash. With a normal exit,
        // code 2, no "listening" line and some error text together show a deliberate refusal.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(!process.readAllStandardOutput().contains("listening"));
        QVERIFY(!process.readAllStandardError().isEmpty());
    }
};

// Registers the class under the name "test_backend_sim", taken from this source file's name, so
// renaming the file changes the argument that selects the test.
KINDREL_TEST_MAIN(BackendSimTest)
#include "test_backend_sim.moc"
