// The push token's upload and delete against a test-owned backend on 127.0.0.1.
#include "credentials/CredentialStore.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "platform/Preferences.h"
#include "reporting/PushTokenService.h"
#include "support/DaemonClientHarness.h"
#include "support/JsonCompare.h"
#include "support/LogLine.h"
#include "support/RecordingBackend.h"
#include "support/ReportingServiceCase.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using Reply = HttpServer::Reply;

namespace {

// Two tokens that differ, so a test can tell from a request body or a stored value which of them
// was sent or kept.
const QString kToken = QStringLiteral("00ff10ab");
const QString kNewerToken = QStringLiteral("77ee20cd");

} // namespace

// Runs the real service against the recording backend and checks three things after each step: the
// requests that arrived, the log lines, and the token state the service reports. The case starts
// out paired and with uploads enabled, so tests change only what they need to. QObject has to stay
// the first base, as moc requires.
class PushTokenServiceTest : public QObject, private ReportingServiceCase<PushTokenService> {
    Q_OBJECT
private:
    // True means the task ran to its end, not that the backend took the token: a 401 or a dropped
    // connection also gives true. Tests must look at the token state or the log for the outcome.
    bool upload() { return finishTask(m_service->uploadTokenIfNeeded())->done; }
    bool deleteToken() { return finishTask(m_service->deleteToken())->done; }

    QStringList pushTokenLines() const { return m_log->lines(QStringLiteral("PushToken")); }

private slots:
    // Qt Test calls init and cleanup around every data row, not just every test function, so no
    // row sees the requests, log or tokens of the row before it.
    void init() { startCase(); }
    void cleanup() { endCase(); }

    // Only 200 counts as accepted. 401 and 404 share the "rejected" wording, 409 has its own, and
    // the remaining codes fall into the general "failed" line.
    void uploadAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200") << Reply::json(200, "{}")
                             << logLine("info", "PushToken", "Push token uploaded successfully")
                             << true;
        QTest::newRow("401") << Reply::json(401, "{}")
                             << logLine("error", "PushToken",
                                        "Push token upload rejected (HTTP 401)")
                             << false;
        QTest::newRow("404") << Reply::json(404, "{}")
                             << logLine("error", "PushToken",
                                        "Push token upload rejected (HTTP 404)")
                             << false;
        QTest::newRow("409") << Reply::json(409, "{}")
                             << logLine("error", "PushToken",
                                        "Push token upload: platform mismatch (HTTP 409)")
                             << false;
        // A 2xx status that is still a failure: the service wants exactly 200, so the token stays
        // pending here.
        QTest::newRow("204") << Reply::json(204, "")
                             << logLine("error", "PushToken", "Push token upload failed (HTTP 204)")
                             << false;
        QTest::newRow("500") << Reply::json(500, "{}")
                             << logLine("error", "PushToken", "Push token upload failed (HTTP 500)")
                             << false;
    }
    void uploadAnswers() {
        QFETCH(Reply, reply);
        QFETCH(QString, logLine);
        QFETCH(bool, accepted);
        m_backend->answer(kPushTokenPath, reply);
        m_service->setLocalToken(kToken);
        QVERIFY(upload());

        const QList<RecordingBackend::Request> requests = m_backend->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("PUT"));
        QCOMPARE(requests.first().path, kPushTokenPath);
        QCOMPARE(requests.first().header("Authorization"), "Bearer " + kTestDeviceToken.toUtf8());
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE_JSON(m_backend->jsonBody(kPushTokenPath, 0),
                      (nlohmann::json{{"push_token", kToken.toStdString()}}));
        // Compares the whole list, so a second PushToken line would fail too. It has to come
        // before the second upload below, which may log again.
        QCOMPARE(pushTokenLines(), QStringList{logLine});
        // The uploaded token is recorded only on acceptance; after any other answer it is still
        // empty, which is what keeps the token pending.
        QCOMPARE(m_service->lastUploadedToken(), accepted ? std::optional(kToken) : std::nullopt);
        QCOMPARE(m_service->hasPendingToken(), !accepted);

        // An accepted token is not sent again; any other answer leaves it for the next try.
        QVERIFY(upload());
        QCOMPARE(m_backend->requests().size(), accepted ? 1 : 2);
    }

    // With no HTTP status to report, the failure takes the "upload error" path, yet the token must
    // survive it just as it survives a refusal.
    void transportErrorKeepsTokenPending() {
        m_backend->answer(kPushTokenPath, Reply::dropConnection());
        m_service->setLocalToken(kToken);
        QVERIFY(upload());
        const QStringList lines = pushTokenLines();
        QCOMPARE(lines.size(), 1);
        // Only the start is fixed, since the rest of the line is the transport's own error text.
        QVERIFY2(
            lines.first().startsWith(logLine("error", "PushToken", "Push token upload error: ")),
            qPrintable(lines.first()));
        QVERIFY(m_service->hasPendingToken());
        QCOMPARE(m_service->localToken(), std::optional(kToken));
    }

    // When nothing is sent: disabled, no token, the token already accepted, not paired.
    void nothingToSend_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("alreadyAccepted");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("uploads disabled")
            << false << std::optional(kToken) << false << true << QStringList();
        QTest::newRow("no token") << true << std::optional<QString>() << false << true
                                  << QStringList();
        QTest::newRow("token accepted already")
            << true << std::optional(kToken) << true << true << QStringList();
        QTest::newRow("not paired")
            << true << std::optional(kToken) << false << false
            << QStringList{
                   logLine("info", "PushToken", "Not paired yet, deferring push token upload")};
    }
    void nothingToSend() {
        QFETCH(bool, enabled);
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, alreadyAccepted);
        QFETCH(bool, paired);
        QFETCH(QStringList, lines);
        m_service->setLocalToken(token);
        // This first upload must run while the service is still enabled and paired, so it comes
        // before the changes below. Its success line is cleared so that the expected lines cover
        // only the second attempt.
        if (alreadyAccepted) {
            QVERIFY(upload());
            m_log->clear();
        }
        // 1 in the "token accepted already" row and 0 in the others; the check below is that the
        // number does not grow.
        const qsizetype sentBefore = m_backend->requests().size();
        m_service->setEnabled(enabled);
        // Dropping the pairing comes last, after the token is set, so that the missing pairing is
        // the only thing holding the upload back.
        if (!paired)
            resetStores();

        QVERIFY(upload());
        QCOMPARE(m_backend->requests().size(), sentBefore);
        QCOMPARE(pushTokenLines(), lines);
        // Skipping an upload must not lose the token, or a deferred one could never go out later.
        QCOMPARE(m_service->localToken(), token);
    }

    // After a re-pair the token the old device had is sent again, for the new device.
    void forgottenUploadIsSentAgain() {
        m_service->setLocalToken(kToken);
        QVERIFY(upload());
        QVERIFY(!m_service->hasPendingToken());
        m_service->forgetUploadedToken();
        QVERIFY(upload());
        QCOMPARE(m_backend->requests(kPushTokenPath).size(), 2);
        QCOMPARE(m_service->lastUploadedToken(), std::optional<QString>(kToken));
    }

    // Each upload stores the token it sent, so when an older token's upload answers last,
    // the newer token is still pending and goes out with the next upload.
    void uploadsInFlightStoreWhatTheySent() {
        m_service->setLocalToken(kToken);
        // While the older token's upload is on its way, a newer token arrives and its upload
        // runs to its end; only then does the older upload get its answer.
        std::shared_ptr<TaskOutcome<void>> newer;
        // Captured inside the callback because the older upload overwrites the value as soon as it
        // gets its answer.
        std::optional<QString> uploadedAfterNewer;
        // The order is: 00ff10ab arrives as request 0, the callback sends 77ee20cd as request 1
        // and it is stored, then request 0 is answered and 00ff10ab is stored over it.
        m_backend->whileInFlight(kPushTokenPath, [&] {
            m_service->setLocalToken(kNewerToken);
            newer = finishTask(m_service->uploadTokenIfNeeded());
            uploadedAfterNewer = m_service->lastUploadedToken();
        });
        QVERIFY(upload());
        // The pointer stays null if the callback never ran, so it is tested before use.
        QVERIFY(newer && newer->done);
        QCOMPARE(uploadedAfterNewer, std::optional(kNewerToken));

        QCOMPARE_JSON(m_backend->jsonBody(kPushTokenPath, 0),
                      (nlohmann::json{{"push_token", kToken.toStdString()}}));
        QCOMPARE_JSON(m_backend->jsonBody(kPushTokenPath, 1),
                      (nlohmann::json{{"push_token", kNewerToken.toStdString()}}));
        // The last answer wins, even for the older token. Since 00ff10ab now differs from the
        // local 77ee20cd, the service sees a pending token and the next upload repairs the state.
        QCOMPARE(m_service->lastUploadedToken(), std::optional(kToken));
        QVERIFY(m_service->hasPendingToken());

        QVERIFY(upload());
        QCOMPARE(m_backend->requests(kPushTokenPath).size(), 3);
        QCOMPARE_JSON(m_backend->jsonBody(kPushTokenPath, 2),
                      (nlohmann::json{{"push_token", kNewerToken.toStdString()}}));
        QCOMPARE(m_service->lastUploadedToken(), std::optional(kNewerToken));
    }

    // Any completed attempt forgets both tokens; the log says how it ended.
    void deleteAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("200") << Reply::json(200, "{}")
                             << logLine("info", "PushToken", "Push token deleted (HTTP 200)");
        QTest::newRow("401") << Reply::json(401, "{}")
                             << logLine("info", "PushToken", "Push token deleted (HTTP 401)");
        QTest::newRow("500") << Reply::json(500, "{}")
                             << logLine("info", "PushToken", "Push token deleted (HTTP 500)");
        QTest::newRow("connection dropped")
            << Reply::dropConnection()
            << logLine("error", "PushToken", "Push token delete error: ");
    }
    // Starts with kToken uploaded and kNewerToken local, so clearing just one of the two values
    // would be noticed.
    void deleteAnswers() {
        QFETCH(Reply, reply);
        QFETCH(QString, prefix);
        m_service->setLocalToken(kToken);
        QVERIFY(upload());
        m_service->setLocalToken(kNewerToken);
        // Set only after the upload above, which needs the backend's default acceptance to leave
        // an uploaded token behind.
        m_backend->answer(kPushTokenPath, reply);
        m_log->clear();

        QVERIFY(deleteToken());
        const QList<RecordingBackend::Request> requests = m_backend->requests(kPushTokenPath);
        // Request 0 is the upload and request 1 the delete. The count is a lower bound, so further
        // requests after the delete do not fail the test.
        QVERIFY(requests.size() >= 2);
        QCOMPARE(requests.at(1).method, QByteArray("DELETE"));
        QCOMPARE(requests.at(1).header("Authorization"), "Bearer " + kTestDeviceToken.toUtf8());
        QVERIFY(!requests.at(1).hasHeader("Content-Type"));
        QVERIFY(requests.at(1).body.isEmpty());
        const QStringList lines = pushTokenLines();
        QCOMPARE(lines.size(), 1);
        // For the HTTP rows the prefix is the full message; only the dropped connection has error
        // text after it.
        QVERIFY2(lines.first().startsWith(prefix), qPrintable(lines.first()));
        // Uploads are switched off even when the delete failed, so a token set later is not sent
        // until they are enabled again.
        QVERIFY(!m_service->isEnabled());
        QCOMPARE(m_service->localToken(), std::nullopt);
        QCOMPARE(m_service->lastUploadedToken(), std::nullopt);
    }

    // Unpaired, a delete only turns uploads off: the token stays, yet is not uploaded.
    void deleteWhileUnpairedOnlyDisables() {
        resetStores();
        m_service->setLocalToken(kToken);
        QVERIFY(deleteToken());
        QVERIFY(!m_service->isEnabled());
        QCOMPARE(m_service->localToken(), std::optional(kToken));
        QVERIFY(pushTokenLines().isEmpty());

        // With pairing back and a token present, the disabled flag is the only thing left that can
        // stop this upload.
        pairWithTestDevice();
        QVERIFY(upload());
        // Covers the unpaired delete as well: neither it nor the upload after it reached the
        // backend.
        QVERIFY(m_backend->requests().isEmpty());
        m_service->setEnabled(true); // as a successful pairing does
        QVERIFY(upload());
        QCOMPARE(m_backend->requests(kPushTokenPath).size(), 1);
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included after the class;
// without it the class's meta-object code would be missing at link time.
KINDREL_TEST_MAIN(PushTokenServiceTest)
#include "test_push_token_service.moc"
