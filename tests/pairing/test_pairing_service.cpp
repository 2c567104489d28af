// Preview and pair against a real HTTP server on 127.0.0.1, with the real credentials file and
// preferences store behind the service.
#include "credentials/CredentialStore.h"
#include "foundation/AppConfig.h"
#include "foundation/LogCapture.h"
#include "pairing/PairingError.h"
#include "pairing/PairingService.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "support/FileSizeLimitScope.h"
#include "support/JsonCompare.h"
#include "support/RecordingBackend.h"
#include "support/ScriptedDaemon.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;
using Reply = HttpServer::Reply;
using S = std::optional<QString>;

namespace {

// These paths are also spelled out in the expected log lines below, so both have to change
// together.
const QString kPairPath = QStringLiteral("/api/devices/pair");
const QString kPreviewPath = QStringLiteral("/api/family/pair/preview");
// The log may show the first eight characters, 5D1E7C7A, and a test below expects exactly that
// prefix.
const QString kStableId = QStringLiteral("5D1E7C7A-1111-4222-8333-444455556666");
// 64 lower-case hex digits, which is 32 bytes; the anchors refuse anything before or after them.
const QRegularExpression kTokenForm(QStringLiteral("^[0-9a-f]{64}$"));

// Holds the required keys only. Entries in extra are added or replace those of the same name,
// which is how tests supply profile_name or member_type.
QByteArray pairAnswer(const json& extra = json::object()) {
    json answer = {{"device_id", 42},          {"profile_id", 3},        {"config_code", "CFG-42"},
                   {"doh_url", "https://doh"}, {"dot_url", "tls://dot"}, {"message", "Paired"}};
    answer.update(extra);
    return QByteArray::fromStdString(answer.dump());
}

QByteArray errorBody(const char* error, const char* errorCode = nullptr) {
    // The double braces matter: nlohmann reads a list of pairs that start with a string as an
    // object, here with the single key "error".
    json body = {{"error", error}};
    if (errorCode)
        body["error_code"] = errorCode;
    return QByteArray::fromStdString(body.dump());
}

json bodyOf(const HttpServer::Request& request) {
    return json::parse(request.body.toStdString());
}

// Both the parser and at() throw when the body is not JSON or the token is missing, so a malformed
// request fails the test instead of giving an empty token.
QString sentToken(const HttpServer::Request& request) {
    return QString::fromStdString(bodyOf(request).at("device_token").get<std::string>());
}

// Fixed values keep the requests the same on any machine. An empty version stands for an
// application that does not know its own, and the override lasts until cleanup().
void useAppInfo(std::optional<QString> version) {
    AppInfo::overrideForTesting(AppInfoValues{std::move(version), QStringLiteral("77"),
                                              QStringLiteral("study-pc"), QStringLiteral("6.1.0"),
                                              QStringLiteral("Debian GNU/Linux 12 (bookworm)")});
}

// Makes getrandom(2) fail with EIO on the calling thread only. False where the kernel refuses
// the filter or the architecture is not known here.
bool failGetrandomOnThisThread() {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // Jump counts are relative to the next instruction. A matching architecture skips one
    // instruction, the first ALLOW; another one is let through, since system call numbers differ
    // between architectures. Then the call number is loaded: getrandom jumps 0 and reaches the EIO
    // result, any other call jumps 1 to the last ALLOW. Adding an instruction means adjusting
    // these counts.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The kernel copies the filter during the prctl call, so the local array need not outlive this
    // function.
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The order counts: without extra privileges the kernel accepts a filter only after
    // no-new-privileges is set, and the && stops if that first step fails.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A daemon on the test's socket that tells every asker this identifier.
std::unique_ptr<ScriptedDaemon> daemonKnowingStableId(const QString& stableId) {
    // The daemon answers only while the returned object lives, so callers have to keep it in a
    // local until the pairing is over.
    auto daemon = std::make_unique<ScriptedDaemon>(AppConfig::current().daemonSocket);
    daemon->setDefaultReply(
        QStringLiteral("get_stable_device_id"),
        QByteArray::fromStdString(
            json{{"result", "ok"}, {"stable_device_id", stableId.toStdString()}}.dump()));
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer, so
    // a failure is only logged here and shows up later as a missing identifier.
    if (!daemon->listen())
        qWarning("the scripted daemon cannot listen");
    return daemon;
}

} // namespace

class PairingServiceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<RecordingBackend> backend;
    // One service object is shared by all tests in the process, so whatever it remembers from one
    // test is still there in the next; init() has to bring it back to the start.
    PairingService& pairing = PairingService::shared();

    // The outcome is returned even when the task did not finish, so callers check done before they
    // look at the value or the error.
    std::shared_ptr<TaskOutcome<PairingResult>> pair(const QString& code = QStringLiteral("ab3d")) {
        auto outcome = finishTask(pairing.pairDevice(code, QStringLiteral("Study Mac")));
        if (!outcome->done)
            qWarning("pairDevice did not finish");
        return outcome;
    }

private slots:
    void init() {
        // The stores are reset first and the service reads them afterwards; the other way round it
        // would go on with the pairing of the previous test.
        resetStores();
        pairing.readStoredPairing();
        useAppInfo(QStringLiteral("2.3.1"));
        backend = std::make_unique<RecordingBackend>(RecordingBackend::notFound());
        QVERIFY(backend->isListening());
    }
    void cleanup() {
        // The backend goes away with each test, so queued answers and recorded requests never leak
        // into the next one.
        backend.reset();
        AppInfo::resetForTesting();
    }

    void pairRequestCarriesTheDeviceFacts_data() {
        QTest::addColumn<S>("appVersion");
        QTest::newRow("with app version") << S("2.3.1");
        QTest::newRow("bundle without version") << S();
    }
    void pairRequestCarriesTheDeviceFacts() {
        QFETCH(S, appVersion);
        useAppInfo(appVersion);
        // With an identifier already in the store, the test needs no daemon and knows which one to
        // expect in the request.
        QVERIFY(CredentialStore::shared().save(kStableId, CredentialKey::stableDeviceId));
        backend->queueJson(kPairPath, 200, pairAnswer());
        LogCapture log;

        const auto outcome = pair(QStringLiteral("ab3d"));
        QVERIFY(outcome->done);
        QVERIFY(!outcome->error);

        const QList<HttpServer::Request> requests = backend->requests(kPairPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
        const QString token = sentToken(requests[0]);
        // The token is random, so only its form can be checked. It is then copied into the
        // expected body, which allows the rest to be compared exactly.
        QVERIFY2(kTokenForm.match(token).hasMatch(), qPrintable(token));
        // The code goes in as "ab3d" and must leave in capitals. The whole body is compared, so an
        // additional key fails as well as a missing one.
        json expected = {{"code", "AB3D"},
                         {"device_token", token.toStdString()},
                         {"platform", "macos"},
                         {"os_version", "Debian GNU/Linux 12 (bookworm)"},
                         {"device_name", "Study Mac"},
                         {"stable_device_id", kStableId.toStdString()}};
        // An unknown version means no key at all, not one holding null or an empty text.
        if (appVersion)
            expected["app_version"] = appVersion->toStdString();
        QCOMPARE_JSON(bodyOf(requests[0]), expected);
        QVERIFY(log.contains("info Pairing: Pairing with stable device ID prefix: 5D1E7C7A"));
        QCOMPARE(outcome->value->stableDeviceId, S(kStableId));
        QCOMPARE(outcome->value->response.configCode, QString("CFG-42"));
    }

    // The requests column counts what the server must have seen, the retry included. In the error
    // column a null string means success, an empty one a failure whose text is not checked, and
    // anything else the exact text.
    void pairOutcome_data() {
        QTest::addColumn<QList<Reply>>("answers");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error"); // null: success

        const Reply conflict = Reply::json(409, errorBody("Pairing in progress", "CONFLICT"));
        const Reply success = Reply::json(200, pairAnswer());
        QTest::newRow("success") << QList<Reply>{success} << 1 << QString();
        QTest::newRow("conflict, retry succeeds")
            << QList<Reply>{conflict, success} << 2 << QString();
        // The first answer already speaks of a limit but carries the code CONFLICT, so it is
        // retried; only the second one gives the final error.
        QTest::newRow("conflict about the limit twice")
            << QList<Reply>{Reply::json(409, errorBody("Device LIMIT reached", "CONFLICT")),
                            Reply::json(409, errorBody("Device LIMIT reached", "CONFLICT"))}
            << 2 << "Device limit reached for this profile.";
        // The second answer is judged afresh: it has no code and no "limit" in its text, so it
        // means the code was used.
        QTest::newRow("conflict, retry finds the code used")
            << QList<Reply>{conflict, Reply::json(409, errorBody("Code used"))} << 2
            << "This code has already been used. Request a new one.";
        QTest::newRow("code used, no retry")
            << QList<Reply>{Reply::json(409, errorBody("Code used", "CODE_USED"))} << 1
            << "This code has already been used. Request a new one.";
        QTest::newRow("expired") << QList<Reply>{Reply::json(410, "{}")} << 1
                                 << "This code has expired. Request a new one.";
        // The empty literal is not a null QString, so this row expects a failure. The body has a
        // device_id but lacks the other required keys.
        QTest::newRow("unreadable success")
            << QList<Reply>{Reply::json(200, R"({"device_id":42})")} << 1 << "";
        // The status line says 200, yet the broken connection decides: no decoder error for the
        // fragment, and no second request either.
        QTest::newRow("connection lost mid-answer")
            << QList<Reply>{Reply::partialBodyThenDrop(200, pairAnswer(), 10)} << 1
            << "Connection was lost. Please try again.";
    }
    void pairOutcome() {
        QFETCH(QList<Reply>, answers);
        QFETCH(int, requests);
        QFETCH(QString, error);
        QVERIFY(CredentialStore::shared().save(kStableId, CredentialKey::stableDeviceId));
        // The answers are queued in the order they will be used up, so the first serves the
        // request and the second, if there is one, the retry.
        for (const Reply& answer : answers)
            backend->queue(kPairPath, answer);
        LogCapture log;

        const auto outcome = pair();
        QVERIFY(outcome->done);

        // A retry sends the very same request: same code, token, name and identifier.
        const QList<HttpServer::Request> sent = backend->requests(kPairPath);
        // Checked before any use of sent.first(), which must not be called on an empty list.
        QCOMPARE(sent.size(), requests);
        for (const HttpServer::Request& request : sent)
            QCOMPARE(request.body, sent.first().body);
        QStringList expectedLines{"info Pairing: POST /api/devices/pair"};
        if (requests == 2)
            expectedLines << "info Pairing: POST /api/devices/pair (retry)";
        // The filter keeps only the request lines, so other Pairing messages may change freely,
        // while a missing or surplus request line is caught.
        QCOMPARE(log.lines().filter(" Pairing: POST "), expectedLines);

        CredentialStore& store = CredentialStore::shared();
        // The identifier stays in the store whether pairing works or fails, so a later attempt
        // sends the same one.
        QCOMPARE(store.load(CredentialKey::stableDeviceId), S(kStableId));
        QCOMPARE(store.load(CredentialKey::configCode), S()); // saveCredentials stores it
        // This has to be isNull(), not isEmpty(): the "unreadable success" row has an empty,
        // non-null text and belongs in the other branch.
        if (error.isNull()) {
            QVERIFY2(!outcome->error, qPrintable(outcome->errorText().value_or("")));
            // The stored token must be the very one that was sent, since later requests present it
            // to the server as their authorization.
            QCOMPARE(store.load(CredentialKey::deviceToken), S(sentToken(sent.first())));
            QCOMPARE(Preferences::integer("deviceId"), std::optional<qint64>(42));
        } else {
            QVERIFY(outcome->error);
            if (!error.isEmpty()) // empty: the JSON reader's own message
                QCOMPARE(outcome->errorText(), S(error));
            // After a failed pairing neither the token nor the device number may remain, not even
            // when a first request was answered with a conflict.
            QCOMPARE(store.load(CredentialKey::deviceToken), S());
            QVERIFY(!Preferences::contains("deviceId"));
        }
        QVERIFY(!pairing.isPaired()); // published only by saveCredentials
    }

    void tokenThatCannotBeStoredFailsThePairing() {
        // A directory where the credentials file belongs: every read and write of it fails.
        const QString path = CredentialStore::shared().credentialsFilePath();
        QVERIFY(QDir().mkpath(path));
        // The identifier cannot be read from the blocked file, so the daemon supplies it and the
        // pairing gets as far as storing the token.
        const auto daemon = daemonKnowingStableId(kStableId);
        backend->queueJson(kPairPath, 200, pairAnswer());

        const auto outcome = pair();
        QVERIFY(outcome->done);

        QCOMPARE(outcome->errorText(), S("Storage error: Failed to store device token"));
        QCOMPARE(backend->requests(kPairPath).size(), 1); // the backend has registered it
        QVERIFY(!Preferences::contains("deviceId"));
        // The failed write must not have removed or replaced what stands in its way.
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!pairing.isPaired());
    }

    // Storing happens in two steps: pairDevice keeps the token and the device number,
    // saveCredentials adds the config code. When the second step fails, the results of the first
    // have to go as well, or a half-finished pairing would be left behind.
    void configCodeThatCannotBeStoredUndoesThePairing() {
        QVERIFY(CredentialStore::shared().save(kStableId, CredentialKey::stableDeviceId));
        backend->queueJson(kPairPath, 200, pairAnswer({{"member_type", "teen"}}));
        const auto outcome = pair();
        QVERIFY(outcome->done && outcome->value);
        // Set up after the first step, so it counts only signals sent by saveCredentials.
        QSignalSpy changed(&pairing, &PairingService::changed);
        LogCapture log;

        std::optional<QString> errorText;
        {
            // The file as it is now fits; one that also holds the config code does not.
            FileSizeLimitScope limit(
                QFileInfo(CredentialStore::shared().credentialsFilePath()).size());
            // The undo takes place before the exception arrives here, so it runs under the same
            // limit; a file without the token is smaller than the limit and can still be written.
            try {
                pairing.saveCredentials(outcome->value->response, QStringLiteral("Sam"));
            } catch (const PairingError& error) {
                // The text is copied out because the exception object is gone after the handler.
                // If nothing is thrown, errorText stays empty and the comparison below fails.
                errorText = error.description();
            }
        }

        QCOMPARE(errorText, S("Storage error: Failed to store config code"));
        CredentialStore& store = CredentialStore::shared();
        QCOMPARE(store.load(CredentialKey::configCode), S());
        QCOMPARE(store.load(CredentialKey::deviceToken), S());
        // Only what belongs to the pairing is undone. The identifier was there before it and must
        // survive.
        QCOMPARE(store.load(CredentialKey::stableDeviceId), S(kStableId));
        QVERIFY(!Preferences::contains("deviceId"));
        QVERIFY(!Preferences::contains("pairedProfileName"));
        QVERIFY(!Preferences::contains("memberType"));
        // No listener may hear of a pairing that was taken back.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!pairing.isPaired());
        QVERIFY(!log.contains("info Pairing: Credentials saved"));
    }

    // The name comes from the argument if there is one, else from the answer, else from a fixed
    // text. For the member type only the answer counts, even when it has none.
    void saveCredentials_data() {
        QTest::addColumn<S>("nameArgument");
        QTest::addColumn<S>("answerName");
        QTest::addColumn<S>("typeBefore");
        QTest::addColumn<S>("answerType");
        QTest::addColumn<QString>("name");

        QTest::newRow("argument wins over the answer")
            << S("Sam") << S("Kids") << S() << S("teen") << "Sam";
        QTest::newRow("answer's name") << S() << S("Kids") << S("child") << S("child") << "Kids";
        QTest::newRow("no name anywhere, member type dropped")
            << S() << S() << S("teen") << S() << "Protected Device";
    }
    void saveCredentials() {
        QFETCH(S, nameArgument);
        QFETCH(S, answerName);
        QFETCH(S, typeBefore);
        QFETCH(S, answerType);
        QFETCH(QString, name);
        // Puts an earlier member type in place, so the last row can show that an answer without
        // one clears it instead of leaving "teen" behind.
        pairing.updateMemberType(typeBefore);
        // Keys are added only for values that are set, so an empty column means an absent key in
        // the answer.
        json extra = json::object();
        if (answerName)
            extra["profile_name"] = answerName->toStdString();
        if (answerType)
            extra["member_type"] = answerType->toStdString();
        const PairDeviceResponse response = PairDeviceResponse::decode(pairAnswer(extra));
        // Starts after updateMemberType, so only lines written by saveCredentials are compared
        // below.
        LogCapture log;

        pairing.saveCredentials(response, nameArgument);

        QCOMPARE(CredentialStore::shared().load(CredentialKey::configCode), S("CFG-42"));
        QCOMPARE(Preferences::string("pairedProfileName"), S(name));
        QVERIFY(pairing.isPaired());
        QCOMPARE(pairing.profileName(), S(name));
        // The type is checked in the service and again in the preferences, because the two could
        // drift apart if only one were cleared.
        QCOMPARE(pairing.memberType(), answerType);
        QCOMPARE(Preferences::string("memberType"), answerType);
        // The full list is compared in order: success is reported after the config code is stored,
        // and the lines name the key but not its value.
        QCOMPARE(log.lines(),
                 QStringList{"info Keychain: Credential stored to file for key: configCode"}
                     << "info Pairing: Credentials saved");
    }

    // In each row exactly one of memberName and error is set, so a result that carried both a
    // value and an error would fail.
    void preview_data() {
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<S>("memberName");
        QTest::addColumn<S>("error");
        // "soon" is accepted because expires_at is taken as plain text, not parsed as a date.
        QTest::newRow("found")
            << Reply::json(200,
                           R"({"member_name":"Sam","profile_name":"Kids","expires_at":"soon"})")
            << S("Sam") << S();
        QTest::newRow("unknown code")
            << Reply::json(404, "{}") << S() << S("Invalid code. Please check and try again.");
        QTest::newRow("expired is a server error here")
            << Reply::json(410, "{}") << S()
            << S("Server error (code 410). Please try again later.");
        // Only a few bytes of the body arrive. As with pairing, the lost connection is reported
        // rather than the broken JSON.
        QTest::newRow("connection lost mid-answer")
            << Reply::partialBodyThenDrop(200, R"({"member_name":"Sam"})", 5) << S()
            << S("Connection was lost. Please try again.");
    }
    void preview() {
        QFETCH(Reply, answer);
        backend->queue(kPreviewPath, answer);
        LogCapture log;

        const auto outcome = startTask(pairing.previewPairing(QStringLiteral("ab3d")));
        // Waiting this way keeps the event loop running, which the network exchange needs in order
        // to finish; a plain sleep would block it.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);

        const QList<HttpServer::Request> sent = backend->requests(kPreviewPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        // Compared byte for byte: the code in capitals, and nothing else about the device is sent
        // for a preview.
        QCOMPARE(sent[0].body, QByteArray(R"({"code":"AB3D"})"));
        // One line in all, without the pairing code that was asked about.
        QCOMPARE(log.lines(), QStringList{"info Pairing: POST /api/family/pair/preview"});
        // QTEST compares with the named column of the current row; an empty optional stands for
        // "no value" and has to match as such.
        QTEST(outcome->value ? S(outcome->value->memberName) : S(), "memberName");
        QTEST(outcome->errorText(), "error");
    }

    void nothingReachesTheBackendWhenNoneListens() {
        // Once the server is closed, nothing accepts connections on its port, so the attempt is
        // refused and gives the text for an unreachable server, not a timeout.
        backend->close();
        const auto previewed = startTask(pairing.previewPairing(QStringLiteral("AB3D")));
        QTRY_VERIFY_WITH_TIMEOUT(previewed->done, kWaitMs);
        QCOMPARE(previewed->errorText(), S("Cannot connect to the server."));
    }

    void deviceTokensAreFreshHex() {
        const QString first = PairingService::generateDeviceToken();
        QVERIFY2(kTokenForm.match(first).hasMatch(), qPrintable(first));
        // Two calls must differ; a fixed or cached token would pass the check of its form alone.
        QVERIFY(first != PairingService::generateDeviceToken());
    }

    void failingRandomSourceGivesNoToken() {
        // These three are written by the worker and read only after join(), so no lock is needed.
        // Qt's check macros would merely return from the lambda, so the checks wait for the main
        // thread.
        bool filtered = false;
        std::optional<QString> token;
        std::optional<QString> errorText;
        // The filter binds only the thread that installs it, and ends with it.
        std::thread worker([&] {
            filtered = failGetrandomOnThisThread();
            if (!filtered)
                return;
            try {
                // An exception that leaves a thread function ends the whole process, so the
                // expected one has to be caught inside the worker.
                token = PairingService::generateDeviceToken();
            } catch (const PairingError& error) {
                errorText = error.description();
            }
        });
        worker.join();
        // Checked before the results, since without the filter both would be empty and the
        // comparisons would say nothing about the random source.
        if (!filtered)
            QSKIP("getrandom(2) cannot be made to fail here");
        // No token at all is the point: a failing random source must not be covered up by a weaker
        // one.
        QCOMPARE(token, S());
        QCOMPARE(errorText, S("Could not create a secure device token. Please try again."));
    }

    // A whole pairing with every log line captured: preview, a pair request that is retried
    // once, storing, and the member profile. No line may carry the token or the full
    // identifier, which here comes from the daemon.
    void secretsNeverReachTheLog() {
        const auto daemon = daemonKnowingStableId(QStringLiteral("DAEMON-STABLE-ID-0001"));
        backend->queueJson(kPreviewPath, 200,
                           R"({"member_name":"Sam","profile_name":"Kids","expires_at":"soon"})");
        // The first pair request gets the conflict and the second the success, so the log covers
        // the retry path as well.
        backend->queueJson(kPairPath, 409, errorBody("Busy", "CONFLICT"));
        backend->queueJson(kPairPath, 200, pairAnswer({{"member_type", "teen"}}));
        // The 42 in the path is the device_id from pairAnswer(), so the two must change together.
        backend->queueJson("/api/devices/42/member/profile", 200,
                           R"({"id":1,"first_name":"Sam","age_group":"teen","family_name":"Lee"})");
        LogCapture log;

        const auto previewed = startTask(pairing.previewPairing(QStringLiteral("ab3d")));
        QTRY_VERIFY_WITH_TIMEOUT(previewed->done, kWaitMs);
        const auto paired = pair();
        QVERIFY(paired->done && paired->value);
        // Must come before the profile request, which relies on the device number and token kept
        // by the steps so far.
        pairing.saveCredentials(paired->value->response, previewed->value->memberName);
        const auto profiled = startTask(pairing.fetchMemberProfile());
        QTRY_VERIFY_WITH_TIMEOUT(profiled->done, kWaitMs);

        QVERIFY(log.contains("info Pairing: Member profile fetched: Sam"));
        const QString token = sentToken(backend->requests(kPairPath).first());
        const QString stableId = *paired->value->stableDeviceId;
        // The identifier told by the daemon has been copied into the store, so it no longer
        // depends on the daemon.
        QCOMPARE(CredentialStore::shared().load(CredentialKey::stableDeviceId), S(stableId));
        QCOMPARE(
            backend->requests("/api/devices/42/member/profile").first().header("Authorization"),
            "Bearer " + token.toLatin1());
        QVERIFY(log.contains("info Pairing: Pairing with stable device ID prefix: " +
                             stableId.left(8)));
        // Whole values are searched for, so the eight-character prefix expected above, "DAEMON-S",
        // does not trip this check. On failure the offending line is printed.
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains(stableId), qPrintable(line));
        }
    }
};

KINDREL_TEST_MAIN(PairingServiceTest)
#include "test_pairing_service.moc"
