#include "foundation/LogCapture.h"
#include "platform/LogindSleepWakeMonitor.h"
#include "support/FakeLogind.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"

#include <QDBusMessage>
#include <QSignalSpy>

#include <memory>

using namespace kindrel;
using test::kWaitMs;

class SleepWakeTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::PrivateBus> m_bus;
    std::unique_ptr<test::FakeLogind> m_logind;
    int m_connections = 0;

    QDBusConnection newConnection() {
        return m_bus->connect(QStringLiteral("sleep-wake-%1").arg(++m_connections));
    }

    // A call to the bus daemon itself. The daemon handles a connection's messages in order, so
    // whatever the connection sent before has been routed (or refused) when this returns.
    static bool roundTrip(const QDBusConnection& connection) {
        return connection
                   .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("GetId")))
                   .type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void initTestCase() {
        m_bus = std::make_unique<test::PrivateBus>();
        QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon did not start");
    }

    void init() {
        m_logind = std::make_unique<test::FakeLogind>(newConnection());
        QVERIFY(m_logind->isRegistered());
    }

    void cleanup() { m_logind.reset(); }

    void cleanupTestCase() { m_bus.reset(); }

    // The monitor the app makes listens on the system bus.
    void monitorListensToLogindOnTheSystemBus() {
        // A bus of its own plays the system bus, because the process keeps its system bus
        // connection after this test, and the other tests' logind must not see it.
        test::PrivateBus systemBus;
        QVERIFY(!systemBus.address().isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().toUtf8());
        test::FakeLogind logind(systemBus.connect(QStringLiteral("system-logind")));
        QVERIFY(logind.isRegistered());

        LogindSleepWakeMonitor monitor;

        monitor.start();
        QVERIFY(monitor.isListening());
        QSignalSpy wakes(&monitor, &SleepWakeMonitor::didWake);
        logind.prepareForSleep(false);
        QTRY_COMPARE(wakes.count(), 1);
    }

    void reportsOnlySignalsFromLogind() {
        LogindSleepWakeMonitor monitor(newConnection());
        monitor.start();
        QSignalSpy sleeps(&monitor, &SleepWakeMonitor::willSleep);
        QSignalSpy wakes(&monitor, &SleepWakeMonitor::didWake);

        // Anyone on the bus can send a signal with logind's path and interface.
        QDBusConnection stranger = newConnection();
        QDBusMessage spoof = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        spoof << true;
        QVERIFY(stranger.send(spoof));
        // Had the spoof been routed to the monitor, it would arrive ahead of logind's signal.
        QVERIFY(roundTrip(stranger));

        m_logind->prepareForSleep(false);
        QTRY_COMPARE(wakes.count(), 1);
        QCOMPARE(sleeps.count(), 0);

        m_logind->prepareForSleep(true);
        QTRY_COMPARE(sleeps.count(), 1);
        QCOMPARE(wakes.count(), 1);
    }

    void holdsSleepUntilWillSleepHandlersRan() {
        LogindSleepWakeMonitor monitor(newConnection());
        monitor.start();
        QTRY_VERIFY(monitor.holdsSleepDelay());
        QCOMPARE(m_logind->heldLockCount(), 1);
        const QStringList call = m_logind->inhibitCalls().value(0);
        QCOMPARE(call.value(0), QStringLiteral("sleep"));
        QCOMPARE(call.value(3), QStringLiteral("delay"));

        int locksDuringHandler = -1;
        connect(&monitor, &SleepWakeMonitor::willSleep, this,
                [&] { locksDuringHandler = m_logind->heldLockCount(); });
        m_logind->prepareForSleep(true);
        QTRY_VERIFY(locksDuringHandler >= 0);
        QCOMPARE(locksDuringHandler, 1);
        QTRY_COMPARE(m_logind->heldLockCount(), 0);
        QVERIFY(!monitor.holdsSleepDelay());

        // Awake again: the next sleep is held as well.
        m_logind->prepareForSleep(false);
        QTRY_COMPARE(m_logind->heldLockCount(), 1);
        QCOMPARE(m_logind->inhibitCalls().size(), 2);
    }

    // A handler's hold keeps the lock after the handler has returned, until the hold is
    // released or logind's limit has passed, whichever comes first.
    void holdKeepsSleepWaiting_data() {
        QTest::addColumn<bool>("released");
        QTest::newRow("released") << true;
        QTest::newRow("never released: logind's limit ends it") << false;
    }
    void holdKeepsSleepWaiting() {
        QFETCH(bool, released);
        const std::chrono::milliseconds limit(released ? 60000 : 300);
        m_logind->setInhibitDelayMax(limit);
        LogindSleepWakeMonitor monitor(newConnection());
        monitor.start();
        QTRY_VERIFY(monitor.holdsSleepDelay());
        QTRY_COMPARE(qint64(monitor.sleepDelayLimit().count()), qint64(limit.count()));
        SleepHold hold;
        connect(&monitor, &SleepWakeMonitor::willSleep, this, [&] { hold = monitor.holdSleep(); });

        m_logind->prepareForSleep(true);
        QTRY_COMPARE(monitor.sleepHoldCount(), 1);
        if (released) {
            QTest::qWait(200); // the goodbye a handler started is still on its way
            QCOMPARE(m_logind->heldLockCount(), 1);
            hold.release();
            QTRY_COMPARE(m_logind->heldLockCount(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_logind->heldLockCount(), 0, kWaitMs);
            QCOMPARE(monitor.sleepHoldCount(), 1);
        }
        QVERIFY(!monitor.holdsSleepDelay());
    }

    void cancelledSleepKeepsOneLock() {
        LogindSleepWakeMonitor monitor(newConnection());
        monitor.start();
        QSignalSpy wakes(&monitor, &SleepWakeMonitor::didWake);
        SleepHold hold; // the handler's work outlasts the cancelled sleep
        connect(&monitor, &SleepWakeMonitor::willSleep, this, [&] { hold = monitor.holdSleep(); });
        QTRY_VERIFY(monitor.holdsSleepDelay());

        m_logind->prepareForSleep(true);
        m_logind->prepareForSleep(false);
        QTRY_COMPARE(wakes.count(), 1);
        QTRY_COMPARE(m_logind->inhibitCalls().size(), 2);
        QTRY_VERIFY(monitor.holdsSleepDelay());
        QCOMPARE(m_logind->heldLockCount(), 1);
        // Released while awake: the lock for the next sleep stays.
        hold.release();
        QVERIFY(monitor.holdsSleepDelay());
        QCOMPARE(m_logind->heldLockCount(), 1);
    }

    void lockGrantedWhileGoingToSleepIsDropped() {
        m_logind->setHoldsInhibitReplies(true);
        m_logind->setInhibitDelayMax(std::chrono::minutes(1));
        LogindSleepWakeMonitor monitor(newConnection());
        monitor.start();
        QSignalSpy sleeps(&monitor, &SleepWakeMonitor::willSleep);
        SleepHold hold; // the release after the handlers stays far off
        connect(&monitor, &SleepWakeMonitor::willSleep, this, [&] { hold = monitor.holdSleep(); });
        QTRY_COMPARE(m_logind->inhibitCalls().size(), 1);

        m_logind->prepareForSleep(true);
        QTRY_COMPARE(sleeps.count(), 1);
        m_logind->answerHeldInhibitCalls();
        // Sent after the answer on the same connection, so handled after it.
        m_logind->prepareForSleep(true);
        QTRY_COMPARE(sleeps.count(), 2);
        QTRY_COMPARE(m_logind->heldLockCount(), 0);
        QVERIFY(!monitor.holdsSleepDelay());
    }

    void worksWithoutLogind() {
        m_logind.reset();
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const QDBusConnection connection = newConnection();
        LogindSleepWakeMonitor monitor(connection);
        monitor.start();
        QVERIFY(monitor.isListening());
        QSignalSpy sleeps(&monitor, &SleepWakeMonitor::willSleep);
        QVERIFY(roundTrip(connection)); // the Inhibit call has failed: nobody owns the name
        // A logind that starts later (or restarts) is still heard.
        m_logind = std::make_unique<test::FakeLogind>(newConnection());
        m_logind->prepareForSleep(true);
        QTRY_COMPARE(sleeps.count(), 1);
        QVERIFY(!monitor.holdsSleepDelay());
    }

    void staysSilentWithoutABus() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        LogCapture capture;
        const QString nowhere = test::TestEnvironment::current().path(QStringLiteral("no-bus"));
        LogindSleepWakeMonitor monitor(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + nowhere, QStringLiteral("no-bus")));
        monitor.start();
        QVERIFY(!monitor.isListening());
        QVERIFY(!monitor.holdsSleepDelay());
        QCOMPARE(capture.lines(),
                 QStringList{QStringLiteral(
                     "info App: No system bus: sleep and wake will not be reported")});
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }
};

KINDREL_TEST_MAIN(SleepWakeTest)
#include "test_sleep_wake.moc"
