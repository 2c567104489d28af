// Where the stable device identifier comes from: the credentials file, the daemon on a real
// Unix socket (asked twice), or a fresh UUID.
#include "credentials/CredentialStore.h"
#include "credentials/StableDeviceId.h"
#include "daemon/DaemonClient.h"
#include "foundation/AppConfig.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "support/ScriptedDaemon.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <memory>
#include <optional>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// Shrinks the 500 ms pause to 50 ms: long enough to be seen, short enough for the suite.
constexpr double kTimeScale = 0.1;

// Name of the request; it selects the queue of scripted replies, and the daemon must receive it as
// the command field of its JSON.
const QString kCommand = QStringLiteral("get_stable_device_id");
const QByteArray kDaemonAnswer = R"({"result":"ok","stable_device_id":"DAEMON-ID-1"})";
const QByteArray kDaemonRefusal = R"({"result":"error","message":"No hardware UUID"})";
const QByteArray kHangUp; // a null reply: the daemon closes without answering

// Expected log lines in the form the capture returns them: level, category, message. The table
// lists them in order, so each row also fixes which step supplied the identifier.
const QString kFromFile =
    QStringLiteral("info Pairing: Resolved stable device ID from GUI file storage");
const QString kFromDaemon =
    QStringLiteral("info Pairing: Resolved stable device ID from daemon IPC");
// The text keeps saying 500ms although the pause itself is scaled down in this suite.
const QString kRetrying =
    QStringLiteral("info Pairing: Daemon IPC failed for stable device ID, retrying in 500ms");
const QString kFromRetry =
    QStringLiteral("info Pairing: Resolved stable device ID from daemon IPC (retry)");
const QString kGenerated = QStringLiteral(
    "fault Pairing: Generated new stable device ID \u2014 all persistence layers empty");

} // namespace

// One data-driven test walks the chain of stored value, first daemon request, pause, second
// request and generated UUID, and checks after each row the value, the number of requests, the log
// and the store. A second test checks the generator by itself.
class StableDeviceIdTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, so an identifier saved by one row cannot answer for the next.
    void init() {
        resetStores();
        setTimeScaleForTesting(kTimeScale);
    }
    void cleanup() { setTimeScaleForTesting(0); }

    void resolutionOrder_data() {
        QTest::addColumn<QString>("stored"); // null: the file holds none
        QTest::addColumn<bool>("daemonRunning");
        QTest::addColumn<QList<QByteArray>>("replies"); // the daemon's answers, in order
        QTest::addColumn<QString>("expected");          // null: a generated UUID
        QTest::addColumn<int>("daemonRequests");
        QTest::addColumn<QStringList>("lines");

        const QList<QByteArray> answers{kDaemonAnswer};
        QTest::newRow("file value, daemon not asked")
            << "5D1E7C7A-1111-4222-8333-444455556666" << true << answers
            << "5D1E7C7A-1111-4222-8333-444455556666" << 0 << QStringList{kFromFile};
        // The stored text is returned as it is, with no check of its form, so an identifier that
        // is no UUID keeps its value.
        QTest::newRow("file value used even if not a UUID")
            << "legacy id" << true << answers << "legacy id" << 0 << QStringList{kFromFile};
        QTest::newRow("daemon answers at once")
            << QString() << true << answers << "DAEMON-ID-1" << 1 << QStringList{kFromDaemon};
        // A refusal and a closed connection take the same path: one retry line, then the second
        // reply decides.
        QTest::newRow("daemon refuses, then answers")
            << QString() << true << QList<QByteArray>{kDaemonRefusal, kDaemonAnswer}
            << "DAEMON-ID-1" << 2 << QStringList{kRetrying, kFromRetry};
        QTest::newRow("daemon hangs up, then answers")
            << QString() << true << QList<QByteArray>{kHangUp, kDaemonAnswer} << "DAEMON-ID-1" << 2
            << QStringList{kRetrying, kFromRetry};
        // A result of "ok" without stable_device_id counts as a failed request. After two of them
        // the UUID is generated, and there is no third request.
        QTest::newRow("daemon answers without an identifier twice")
            << QString() << true << QList<QByteArray>{R"({"result":"ok"})", R"({"result":"ok"})"}
            << QString() << 2 << QStringList{kRetrying, kGenerated};
        // A missing daemon still goes through the retry step, so the retrying line is logged
        // although the request count stays 0.
        QTest::newRow("no daemon") << QString() << false << QList<QByteArray>{} << QString() << 0
                                   << QStringList{kRetrying, kGenerated};
    }
    void resolutionOrder() {
        QFETCH(QString, stored);
        QFETCH(bool, daemonRunning);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QString, expected);
        QFETCH(int, daemonRequests);
        QFETCH(QStringList, lines);

        // Null means "nothing stored" here. The value must be saved before the resolution starts,
        // as the file is consulted first.
        if (!stored.isNull())
            QVERIFY(CredentialStore::shared().save(stored, CredentialKey::stableDeviceId));
        // Constructed in each row, listening or not, so commands() can be compared with 0 when no
        // daemon runs.
        ScriptedDaemon daemon(AppConfig::current().daemonSocket);
        if (daemonRunning)
            QVERIFY(daemon.listen());
        // In the two file rows this queued answer must stay unused; DAEMON-ID-1 as the result
        // would show that the daemon was asked after all.
        for (const QByteArray& reply : replies)
            daemon.queueReply(kCommand, reply);
        LogCapture log;
        // Started before the task, so the elapsed time covers the whole pause. With 500 ms scaled
        // to 50 ms, the lower bound checked below comes to about 47 ms.
        QElapsedTimer clock;
        clock.start();

        // The resolver gets a callable and not a finished request, because it may have to ask the
        // daemon a second time.
        const auto outcome = startTask(
            resolveStableDeviceId([] { return DaemonClient::shared().requestStableDeviceId(); }));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);

        QVERIFY(!outcome->error);
        const QString value = *outcome->value;
        // The pattern accepts an upper-case UUID without braces: the leading 4 of the third group
        // is the version, and 8, 9, A or B at the start of the fourth is the variant.
        if (expected.isNull())
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-"
                                                       "[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                         .match(value)
                         .hasMatch(),
                     qPrintable(value));
        else
            QCOMPARE(value, expected);
        QCOMPARE(daemon.commands().size(), daemonRequests);
        for (const QByteArray& command : daemon.commands())
            QCOMPARE(command, QByteArray(R"({"command":"get_stable_device_id"})"));
        // Whole lists are compared, so an extra, missing or reordered Pairing line fails the row.
        QCOMPARE(log.lines(QStringLiteral("Pairing")), lines);
        // The second request to the daemon follows a pause; a timer never fires early by more
        // than a twentieth of its interval.
        if (lines.contains(kRetrying))
            QVERIFY(clock.elapsed() >= scaled(kStableDeviceIdRetryDelay).count() * 95 / 100);
        // The resolution itself stores nothing.
        QCOMPARE(CredentialStore::shared().load(CredentialKey::stableDeviceId),
                 stored.isNull() ? std::nullopt : std::optional<QString>(stored));
    }

    void generatedIdentifiersDiffer() {
        QVERIFY(generateStableDeviceId() != generateStableDeviceId());
    }
};

KINDREL_TEST_MAIN(StableDeviceIdTest)
#include "test_stable_device_id.moc"
