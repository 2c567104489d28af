// DaemonClient: connecting to a real socket, reconnect waits, and the deferred services that
// start once per client, with or without a daemon.

#include "daemon/DaemonClient.h"
#include "foundation/TimeScale.h"
#include "support/DaemonClientHarness.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {
const QString kDeferred = DaemonClientHarness::info("Starting deferred services");
}

class DaemonClientConnectionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DaemonClientHarness> h;

private slots:
    void init() { h = std::make_unique<DaemonClientHarness>(); }
    void cleanup() { h.reset(); }

    void connectSubscribesOnce() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        QCOMPARE(client.state().status, QString("Connected"));
        const QStringList expected = {DaemonClientHarness::info("Connecting to daemon"),
                                      "info PointsOfInterest: event DaemonConnectInitiated",
                                      DaemonClientHarness::info("Connected to daemon")};
        for (const QString& line : expected)
            QCOMPARE(h->log.count(line), 1);
        QVERIFY(h->log.indexOf(expected[0]) < h->log.indexOf(expected[1]));
        QVERIFY(h->log.indexOf(expected[1]) < h->log.indexOf(expected[2]));

        client.connect();
        QVERIFY(h->push(json{{"state", "enabled"}}));
        QCOMPARE(h->daemon.subscribeCount(), 1);
        QCOMPARE(h->log.count(expected[0]), 1);
        QCOMPARE(h->log.count("info PointsOfInterest: event FirstDaemonStatus"), 1);
        QVERIFY(h->push(json{{"state", "enabled"}}));
        QCOMPARE(h->log.count("info PointsOfInterest: event FirstDaemonStatus"), 1);
    }

    void reconnectWaitsGrowThenReset() {
        using namespace std::chrono_literals;
        setTimeScaleForTesting(0.001);
        DaemonClient& client = h->makeClient();
        // Every wait the client arms, noted as it changes (a repeated 30 s shows once).
        QList<qint64> waits;
        const auto noteWait = [&] {
            const qint64 wait = client.connection().reconnectDelay().count();
            if (waits.isEmpty() || waits.last() != wait)
                waits.append(wait);
        };
        // Noted once before connecting: the first failure can be handled before the watch's
        // first tick.
        noteWait();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &client, noteWait);
        watch.start(0);
        QElapsedTimer elapsed;
        elapsed.start();
        client.connect();
        QTRY_VERIFY_WITH_TIMEOUT(waits.size() >= 5, kWaitMs);
        QCOMPARE(waits, (QList<qint64>{3, 6, 12, 24, 30}));
        QCOMPARE(client.state().status, QString("Daemon not running"));
        // The waits before the fourth attempt were really waited (timers may end early by a
        // few percent), and the wait stays at its ceiling.
        QVERIFY(elapsed.elapsed() >= 0.9 * scaled(3s + 6s + 12s).count());
        QTest::qWait(static_cast<int>(scaled(90s).count()));
        QCOMPARE(waits.size(), 5);

        // The daemon appears: the next attempt subscribes and the delay is back to 3 s.
        QVERIFY(h->daemon.listen());
        QTRY_COMPARE(client.state().status, QString("Connected"));
        QVERIFY(client.connection().isConnected());
        QCOMPARE(client.connection().reconnectDelay(), 3s);
        // The client counts as connected once its socket is; the daemon may not have read the
        // subscribe line yet, and a subscriber it does not know of yet cannot be dropped.
        QTRY_COMPARE(h->daemon.subscribeCount(), 1);

        waits.clear();
        h->daemon.dropSubscribers();
        QTRY_COMPARE(h->daemon.subscribeCount(), 2);
        QTRY_COMPARE(client.state().status, QString("Connected"));
        // After a connection that worked, the first wait is 3 s again (then 6 s would be next).
        QVERIFY(!waits.contains(12));
    }

    void deferredServicesWithoutDaemon() {
        setTimeScaleForTesting(0.001);
        DaemonClient& client = h->makeClient();
        client.connect();
        QTRY_VERIFY(client.connection().hasStartedDeferredServices());
        QCOMPARE(h->log.count(kDeferred), 1);
        QVERIFY(!client.connection().hasReceivedFirstStatus());
        // The services were asked to start (they decline: the Mac is not paired).
        QCOMPARE(h->log.count("info AppHeartbeat: Not paired, skipping app heartbeat"), 1);
        QCOMPARE(h->log.count("info ScreenTime: Not paired, skipping screen time polling"), 1);

        QVERIFY(h->daemon.listen());
        QTRY_VERIFY(client.connection().isConnected());
        QTRY_VERIFY(h->daemon.subscriberCount() > 0);
        QVERIFY(h->push(json{{"state", "enabled"}}));
        QVERIFY(client.connection().hasReceivedFirstStatus());
        QCOMPARE(h->log.count(kDeferred), 1);
    }

    void deferredServicesWithDaemon() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        QVERIFY(!client.connection().hasStartedDeferredServices());
        QVERIFY(h->push(json{{"state", "disabled"}}));
        QVERIFY(client.connection().hasStartedDeferredServices());
        QVERIFY(h->push(QList<json>{{{"state", "enabled"}}, {{"state", "enabled"}}}));
        QCOMPARE(h->log.count(kDeferred), 1);
        // The first status started them.
        QVERIFY(h->log.indexOf("info PointsOfInterest: event FirstDaemonStatus") <
                h->log.indexOf(kDeferred));
    }
};

KINDREL_TEST_MAIN(DaemonClientConnectionTest)
#include "test_daemon_client_connection.moc"
