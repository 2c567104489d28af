// DaemonClient::stop() at quit: the subscription closes, the timers stop, and every wait on a
// daemon socket ends at once. Stopping is final for the whole process, so it has a test
// program of its own.

#include "daemon/DaemonClient.h"
#include "daemon/DaemonProtocol.h"
#include "daemon/DaemonTransport.h"
#include "foundation/TimeScale.h"
#include "support/DaemonClientHarness.h"
#include "support/FullListenQueue.h"
#include "support/TestEnvironment.h"

using namespace kindrel;
using namespace kindrel::test;

class DaemonClientStopTest : public QObject {
    Q_OBJECT
private slots:
    void stopEndsTheSubscriptionTheTimersAndEveryWait() {
        DaemonClientHarness h;
        // Waits that would not end by themselves for more than an hour: the deferred-services
        // fallback (no status comes), a command the daemon holds unanswered, and a connect to a
        // listen queue that stays full.
        setTimeScaleForTesting(1000);
        QVERIFY(h.connectClient());
        DaemonClient& client = *h.client;
        QVERIFY(client.connection().isDeferredServicesFallbackPending());

        h.daemon.setHoldReplies(true);
        const auto held = startTask(client.checkUpdate());
        QVERIFY(h.awaitCommands(1));
        FullListenQueue stuck(
            TestEnvironment::current().path(QStringLiteral("runtime/stuck.sock")));
        const auto connecting =
            startTask(sendRaw(stuck.path(), QByteArray(DaemonCommand::kStatusLine)));
        QTest::qWait(50);
        QVERIFY(!held->done && !connecting->done);

        client.stop();
        QVERIFY(h.finish(held));
        QCOMPARE(held->errorText(), QStringLiteral("Failed to read response"));
        QVERIFY(h.finish(connecting));
        QCOMPARE(connecting->errorText(), QStringLiteral("Cannot connect to daemon"));
        QTRY_COMPARE(h.daemon.subscriberCount(), 0);

        // Exchanges started later give up without waiting.
        const auto later = startTask(client.flushDNS());
        QVERIFY(h.finish(later));
        QCOMPARE(later->errorText(), QStringLiteral("Failed to read response"));

        // No timer is left to start the deferred services or to subscribe again.
        QVERIFY(!client.connection().isDeferredServicesFallbackPending());
        QVERIFY(!client.connection().isReconnectPending());
        QVERIFY(!client.connection().isSafetyTimeoutPending());
        QCOMPARE(h.log.count(DaemonClientHarness::info("Starting deferred services")), 0);
        QCOMPARE(h.daemon.subscribeCount(), 1);
    }
};

KINDREL_TEST_MAIN(DaemonClientStopTest)
#include "test_daemon_client_stop.moc"
