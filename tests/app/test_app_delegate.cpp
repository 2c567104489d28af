// The application delegate wired as at launch, against both simulators and a private D-Bus
// that plays logind: push tokens and payloads, sleep and wake, and device revocation.
#include "app/AppDelegate.h"
#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/LogCapture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/LogindSleepWakeMonitor.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakeLogind.h"
#include "support/FakePushRegistration.h"
#include "support/LocalPairingErased.h"
#include "support/PairEverywhere.h"
#include "support/PrivateBus.h"
#include "support/ScopedInstall.h"
#include "support/StartSimulators.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>

using namespace kindrel;
using namespace kindrel::test;

namespace {

QString info(const char* category, const QString& message) {
    return QStringLiteral("info %1: %2").arg(QLatin1String(category), message);
}

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT
private:
    PrivateBus m_bus;
    std::unique_ptr<FakeLogind> m_logind;
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    FakePushRegistration m_push;
    FakeAlertPresenter m_alerts;
    std::unique_ptr<ScopedInstall<PushRegistration>> m_pushOverride;
    std::unique_ptr<ScopedInstall<AlertPresenter>> m_alertOverride;
    // Made once logind is there, as in the app, where the monitor takes its lock at start.
    std::unique_ptr<LogindSleepWakeMonitor> m_sleepWake;
    std::unique_ptr<AppDelegate> m_delegate;

    bool scriptBackend(const nlohmann::json& script) {
        return m_backend.control(QStringLiteral("script"), script).status == 200;
    }
    QString heartbeatPath() const {
        return QStringLiteral("/api/devices/%1/heartbeat").arg(kMiasPairing.deviceId);
    }
    // The bodies of the heartbeats and goodbyes the backend received, in order.
    QList<nlohmann::json> heartbeatBodies() {
        QList<nlohmann::json> bodies;
        for (const auto& record : m_backend.backendRequests("POST", heartbeatPath()))
            bodies.append(nlohmann::json::parse(record.value("body", ""), nullptr, false));
        return bodies;
    }
    // The reactions that join the services, as the launch installs them, for as long as it
    // lives.
    struct CoordinatorInstalled {
        CoordinatorInstalled() { ServiceCoordinator::install(); }
        ~CoordinatorInstalled() {
            DaemonClient::shared().setHooks(nullptr);
            PairingService::shared().setHooks(nullptr);
        }
    };

private slots:
    void initTestCase() {
        setTimeScaleForTesting(0.05);
        QVERIFY(!m_bus.address().isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().toUtf8());
        m_logind = std::make_unique<FakeLogind>(m_bus.connect(QStringLiteral("logind")));
        m_sleepWake = std::make_unique<LogindSleepWakeMonitor>();
        m_delegate = std::make_unique<AppDelegate>(*m_sleepWake);
        QVERIFY(startSimulators(m_daemon, 50, m_backend, kMiasPairing.deviceId,
                                kMiasPairing.deviceToken));
        m_pushOverride = std::make_unique<ScopedInstall<PushRegistration>>(m_push);
        m_alertOverride = std::make_unique<ScopedInstall<AlertPresenter>>(m_alerts);

        LogCapture log;
        m_delegate->applicationDidFinishLaunching();
        QCOMPARE(AppDelegate::shared(), m_delegate.get());
        QCOMPARE(m_push.registerCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(info("DaemonClient", "Connected to daemon")),
                                 kWaitMs);
        QVERIFY(!m_delegate->applicationShouldTerminateAfterLastWindowClosed());
    }

    void tokenBytesBecomeLowerCaseHex_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("token");
        QTest::newRow("two bytes") << QByteArray("\x0a\xff", 2) << "0aff";
        QTest::newRow("thirty-two bytes")
            << QByteArray(32, '\x01') << QStringLiteral("01").repeated(32);
    }
    void tokenBytesBecomeLowerCaseHex() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, token);
        LogCapture log;
        m_push.deliverToken(bytes);
        QVERIFY(log.contains(
            info("App", QStringLiteral("APNs token received (%1 bytes)").arg(bytes.size()))));
        QCOMPARE(PushTokenService::shared().localToken(), std::optional<QString>(token));
        // Not paired yet: the upload waits for a pairing.
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("PushToken", "Not paired yet, deferring push token upload")),
            kWaitMs);
    }

    void registrationFailureIsLogged() {
        LogCapture log;
        m_push.failRegistration(
            QStringLiteral("Remote notifications are not supported on this platform"));
        QVERIFY(log.contains(QStringLiteral("error App: APNs registration failed: Remote "
                                            "notifications are not supported on this platform")));
    }

    void configChangedPushFlushesDns() {
        const int before = static_cast<int>(m_daemon.commandNames().count("flush_dns"));
        m_push.deliverPayload({{"type", "config_changed"}});
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(m_daemon.commandNames().count("flush_dns")),
                                  before + 1, kWaitMs);
    }

    void payloads_data() {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("heartbeat probe")
            << QVariantMap{{"type", "heartbeat_probe"}}
            << QStringList{info("App", "Received heartbeat probe from backend"),
                           info("AppHeartbeat", "Sending probe response heartbeat")};
        QTest::newRow("config changed")
            << QVariantMap{{"type", "config_changed"}}
            << QStringList{info("App", "Received config_changed push from backend")};
        QTest::newRow("unknown type") << QVariantMap{{"type", "wallpaper"}}
                                      << QStringList{info("App", "Unknown push type: wallpaper")};
        QTest::newRow("numeric type") << QVariantMap{{"type", 7}} << QStringList{};
        QTest::newRow("no type") << QVariantMap{{"kind", "heartbeat_probe"}} << QStringList{};
        QTest::newRow("empty") << QVariantMap{} << QStringList{};
    }
    void payloads() {
        QFETCH(QVariantMap, payload);
        QFETCH(QStringList, expectedLines);
        LogCapture log;
        m_push.deliverPayload(payload);
        QCOMPARE(log.lines().mid(0, expectedLines.size()), expectedLines);
        if (expectedLines.isEmpty())
            QVERIFY(log.lines().isEmpty());
    }

    // A heartbeat probe push is answered with a beat that reaches the backend, even while
    // the periodic heartbeat is stopped; it does not start the heartbeat.
    void heartbeatProbeReachesTheBackend() {
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        AppHeartbeatService::shared().stop();
        const int before = m_backend.countRequests("POST", heartbeatPath());

        m_push.deliverPayload({{"type", "heartbeat_probe"}});
        QTRY_COMPARE_WITH_TIMEOUT(m_backend.countRequests("POST", heartbeatPath()), before + 1,
                                  kWaitMs);
        const nlohmann::json beat = heartbeatBodies().back();
        QVERIFY(beat.value("source", "") == "app");
        QVERIFY(beat.value("public_ping_success", false));
        QVERIFY(!beat.contains("service_disabled_reason"));
        QVERIFY(!AppHeartbeatService::shared().isRunning());
    }

    void sleepSendsGoodbyeAndWakeCatchesUp() {
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        AppHeartbeatService& heartbeat = AppHeartbeatService::shared();
        heartbeat.stop();
        heartbeat.scheduleTimer(); // running, without a beat of its own
        const int before = m_backend.countRequests("POST", heartbeatPath());
        LogCapture log;

        m_logind->prepareForSleep(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("App", "System going to sleep — sending goodbye heartbeat")),
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines(QStringLiteral("AppHeartbeat"))
                                      .filter(QStringLiteral("Goodbye sent"))
                                      .isEmpty(),
                                 kWaitMs);
        const auto isGoodbye = [](const nlohmann::json& body) {
            return body.value("service_disabled_reason", "") == "device_sleeping";
        };
        const QList<nlohmann::json> bodies = heartbeatBodies();
        QCOMPARE(std::count_if(bodies.cbegin() + before, bodies.cend(), isGoodbye), 1);

        m_logind->prepareForSleep(false);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("App", "System woke — sending immediate catch-up beat")), kWaitMs);
        // The beat itself starts as a task of its own, after the wake handler.
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("AppHeartbeat", "Sending immediate catch-up beat (wake)")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_backend.countRequests("POST", heartbeatPath()) >= before + 2,
                                 kWaitMs);
        QVERIFY(heartbeat.isRunning());
        heartbeat.stop();
    }

    // A heartbeat that was stopped stays stopped through a wake: no catch-up beat, no timer.
    void wakeLeavesStoppedHeartbeatStopped() {
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        AppHeartbeatService::shared().stop();
        const int before = m_backend.countRequests("POST", heartbeatPath());
        LogCapture log;

        m_logind->prepareForSleep(false);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("AppHeartbeat", "App heartbeat stopped, no catch-up beat (wake)")),
            kWaitMs);
        QVERIFY(!AppHeartbeatService::shared().isRunning());
        QCOMPARE(m_backend.countRequests("POST", heartbeatPath()), before);
    }

    // The machine waits for the goodbye: logind's delay lock is held until the goodbye has
    // ended (here by its time-out, as the backend never answers), not for a fixed moment.
    void sleepWaitsForTheGoodbye() {
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        AppHeartbeatService::shared().stop(); // no periodic beat takes the goodbye's answer
        // The goodbye's time-out: 2.5 s, long after the check below that the lock is still
        // held, and well before logind's own 5 s limit (not scaled) would end the hold.
        setTimeScaleForTesting(0.5);
        const int before = m_backend.countRequests("POST", heartbeatPath());
        QVERIFY(scriptBackend({{"endpoint", "heartbeat"}, {"action", "no_answer"}}));
        QTRY_COMPARE_WITH_TIMEOUT(m_logind->heldLockCount(), 1, kWaitMs);
        LogCapture log;

        m_logind->prepareForSleep(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend.countRequests("POST", heartbeatPath()), before + 1,
                                  kWaitMs);
        QTest::qWait(400);
        QCOMPARE(m_logind->heldLockCount(), 1);
        const auto goodbyeEnded = [&] {
            return log.lines().filter(QStringLiteral("Goodbye best-effort failed")).size() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(goodbyeEnded(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_logind->heldLockCount(), 0, kWaitMs);

        m_logind->prepareForSleep(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_logind->heldLockCount(), 1, kWaitMs);
        setTimeScaleForTesting(0.05);
    }

    void staleRevocationIsIgnored() {
        resetStores();
        PairingService::shared().readStoredPairing();
        LogCapture log;
        NotificationCenter::shared().postDeviceRevoked();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("App", "Ignoring stale device_revoked event (not paired)")), kWaitMs);
        QVERIFY(m_alerts.presented().isEmpty());
    }

    // Each source of a revocation runs the same sequence. The daemon drops its configuration
    // as it reports the revocation; the app must not hand the revoked credentials back to it,
    // nor adopt that pairing again afterwards.
    void revocationUnpairsEverywhere_data() {
        QTest::addColumn<QString>("source"); // "daemon", or the backend endpoint that answers 401
        QTest::addColumn<QString>("sourceLine"); // the source's own line, before the sequence
        QTest::newRow("daemon event") << "daemon" << QString();
        QTest::newRow("heartbeat 401")
            << "heartbeat" << QStringLiteral("error AppHeartbeat: Device revoked (HTTP 401)");
        QTest::newRow("screen-time 401")
            << "screen_time_status"
            << QStringLiteral("error ScreenTime: Device revoked (HTTP 401)");
    }
    void revocationUnpairsEverywhere() {
        QFETCH(QString, source);
        QFETCH(QString, sourceLine);
        const CoordinatorInstalled coordinator;
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        PushTokenService::shared().setEnabled(true);
        PushTokenService::shared().setLocalToken(QStringLiteral("0aff"));
        const QByteArrayList commandsBefore = m_daemon.commandNamesButStatus();
        const QString pushTokenPath =
            QStringLiteral("/api/devices/%1/push-token").arg(kMiasPairing.deviceId);
        const int deletesBefore = m_backend.countRequests("DELETE", pushTokenPath);
        const int unregistrationsBefore = m_push.unregisterCount();
        LogCapture log;

        if (source == QLatin1String("daemon")) {
            QVERIFY(m_daemon.controlOk({{"request", "device_revoked"}}));
        } else {
            QVERIFY(scriptBackend({{"endpoint", source.toStdString()},
                                   {"status", 401},
                                   {"body", {{"error", "revoked"}}}}));
            startTask(source == QLatin1String("heartbeat")
                          ? AppHeartbeatService::shared().sendBeat()
                          : ScreenTimeService::shared().fetchStatus());
        }

        // The alert stays up until it is dismissed; push was unregistered before it came.
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.openCount(), 1, kWaitMs);
        QCOMPARE(m_push.unregisterCount(), unregistrationsBefore + 1);
        const Alert alert = m_alerts.presented().last();
        QCOMPARE(alert.style, AlertStyle::Warning);
        QCOMPARE(alert.messageText, QStringLiteral("Device Removed"));
        QCOMPARE(
            alert.informativeText,
            QStringLiteral(
                "This device was removed from your Kindrel family. Protection has been disabled."));
        QCOMPARE(alert.buttons, QStringList{QStringLiteral("OK")});
        m_alerts.dismiss(0);
        QTRY_COMPARE(m_alerts.openCount(), 0);

        // The revocation's steps, in order: the push token's DELETE is answered before the
        // heartbeat stops.
        QStringList expected{
            info("App", "Received device_revoked event"),
            QStringLiteral("error App: Device was revoked server-side"),
            info("PushToken", "Push token deleted (HTTP 200)"),
            info("AppHeartbeat", "App heartbeat stopped"),
            info("ScreenTime", "Screen time polling stopped"),
            info("Pairing", "Credentials cleared"),
        };
        if (!sourceLine.isEmpty())
            expected.prepend(sourceLine);
        qsizetype position = -1;
        for (const QString& line : expected) {
            const qsizetype found = log.lines().indexOf(line, position + 1);
            QVERIFY2(found > position,
                     qPrintable(line + QStringLiteral(" missing or out of order:\n") +
                                log.lines().join('\n')));
            position = found;
        }
        const QByteArrayList commands = m_daemon.commandNamesButStatus().mid(commandsBefore.size());
        QVERIFY2(commands == (QByteArrayList{"disable", "clear_credentials"}),
                 commands.join(' ').constData());
        QCOMPARE(m_backend.countRequests("DELETE", pushTokenPath), deletesBefore + 1);
        QVERIFY(!PairingService::shared().isPaired());
        verifyLocalPairingErased(m_push, unregistrationsBefore);
        const auto daemonState = m_daemon.control({{"request", "query"}});
        QVERIFY(daemonState && !(*daemonState)["configured"].get<bool>());
        QVERIFY(!log.contains(
            info("DaemonClient", "Daemon unconfigured but GUI is paired \u2014 reconfiguring")));
    }

    // A revocation while a pairing configures the daemon holds off the daemon link's
    // reconfiguration with a hold of its own: the pairing's hold is still in place after it.
    void revocationLeavesThePairingsHold() {
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        DaemonClient& daemon = DaemonClient::shared();
        daemon.setPairingInProgress(true);
        const qsizetype alertsBefore = m_alerts.presented().size();
        m_alerts.answerNext(0);

        NotificationCenter::shared().postDeviceRevoked();

        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.presented().size(), alertsBefore + 1, kWaitMs);
        QVERIFY(!PairingService::shared().isPaired());
        QVERIFY(daemon.isPairingInProgress());
        daemon.setPairingInProgress(false);
    }

    void twoRevocationsInQuickSuccessionBothRun() {
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
        const int alertsBefore = static_cast<int>(m_alerts.presented().size());
        m_alerts.answerNext(0);
        m_alerts.answerNext(0);
        NotificationCenter::shared().postDeviceRevoked();
        NotificationCenter::shared().postDeviceRevoked();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(m_alerts.presented().size()), alertsBefore + 2,
                                  kWaitMs);
        QVERIFY(!PairingService::shared().isPaired());
    }

    // Quitting restarts the hour in which the next start trusts the cached daemon state.
    void terminationRefreshesTheCachedDaemonState() {
        const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        Preferences::set(PreferenceKeys::cachedDaemonConfigCode, QStringLiteral("mia7f3c2"));
        Preferences::set(PreferenceKeys::cachedDaemonTimestamp, now - 3000);
        m_delegate->applicationWillTerminate();
        QVERIFY(qAbs(Preferences::value(PreferenceKeys::cachedDaemonTimestamp) - now) < 60);
    }
};

KINDREL_TEST_MAIN(AppDelegateTest)
#include "test_app_delegate.moc"
