// The application delegate wired as at launch, against both simulators and a private D-Bus
// that plays logind: push tokens and payloads, sleep and wake, and device revocation.
#include "app/AppDelegate.h"
#include "credentials/KeychainManager.h"
#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "platform/AppConfig.h"
#include "platform/LogCapture.h"
#include "platform/NotificationCenter.h"
#include "platform/TimeScale.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonClientHarness.h"
#include "support/DaemonSimProcess.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakeLogind.h"
#include "support/FakePushRegistration.h"
#include "support/PrivateBus.h"
#include "support/ScopedSharedOverride.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>

using namespace kindrel;
using namespace kindrel::test;

namespace {

const QString kDeviceToken = QString(64, QLatin1Char('b'));
constexpr qint64 kDeviceId = 1001;
constexpr int kWaitMs = 8000;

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
    std::unique_ptr<ScopedSharedOverride<PushRegistration>> m_pushOverride;
    std::unique_ptr<ScopedSharedOverride<AlertPresenter>> m_alertOverride;
    AppDelegate m_delegate;

    nlohmann::json backendRequests() { return m_backend.control(QStringLiteral("log")).json(); }
    int countBackend(const QString& method, const QString& path) {
        int count = 0;
        for (const auto& record : backendRequests())
            if (record.value("method", "") == method.toStdString() &&
                record.value("path", "") == path.toStdString())
                ++count;
        return count;
    }
    QByteArrayList daemonCommands() {
        QByteArrayList commands;
        for (const QByteArray& line : m_daemon.loggedLines()) {
            const auto command = nlohmann::json::parse(line.toStdString(), nullptr, false);
            if (command.is_object() && command.contains("command") &&
                !command.contains("subscribe"))
                commands << QByteArray::fromStdString(command["command"].get<std::string>());
        }
        return commands;
    }
    bool controlDaemon(const nlohmann::json& request) {
        const auto reply = m_daemon.control(request);
        return reply && reply->value("ok", false);
    }
    void pairEverywhere() {
        QVERIFY(controlDaemon({{"request", "set"},
                               {"fields",
                                {{"state", "enabled"},
                                 {"config_code", "mia7f3c2"},
                                 {"profile_name", "Mia"},
                                 {"member_type", "child"}}}}));
        storePairing(QStringLiteral("mia7f3c2"), kDeviceToken, kDeviceId);
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().isConfigured(), kWaitMs);
    }

private slots:
    void initTestCase() {
        setTimeScaleForTesting(0.05);
        QVERIFY(!m_bus.address().isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().toUtf8());
        m_logind = std::make_unique<FakeLogind>(m_bus.connect(QStringLiteral("logind")));
        QVERIFY(m_daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}));
        QVERIFY(m_backend.start({QStringLiteral("--device"),
                                 QStringLiteral("%1:%2").arg(kDeviceId).arg(kDeviceToken)}));
        qputenv("KINDREL_DAEMON_SOCKET", m_daemon.socketPath().toUtf8());
        qputenv("KINDREL_BACKEND_URL", m_backend.baseUrl().toUtf8());
        AppConfig::reload();
        m_pushOverride = std::make_unique<ScopedSharedOverride<PushRegistration>>(m_push);
        m_alertOverride = std::make_unique<ScopedSharedOverride<AlertPresenter>>(m_alerts);

        LogCapture log;
        m_delegate.applicationDidFinishLaunching();
        QCOMPARE(AppDelegate::shared(), &m_delegate);
        QCOMPARE(m_push.registerCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(info("DaemonClient", "Connected to daemon")),
                                 kWaitMs);
        QVERIFY(!m_delegate.applicationShouldTerminateAfterLastWindowClosed());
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
        const int before = static_cast<int>(daemonCommands().count("flush_dns"));
        m_push.deliverPayload({{"type", "config_changed"}});
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(daemonCommands().count("flush_dns")), before + 1,
                                  kWaitMs);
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

    void sleepSendsGoodbyeAndWakeCatchesUp() {
        pairEverywhere();
        const QString heartbeat = QStringLiteral("/api/devices/%1/heartbeat").arg(kDeviceId);
        const int before = countBackend("POST", heartbeat);
        LogCapture log;

        m_logind->prepareForSleep(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("App", "System going to sleep — sending goodbye heartbeat")),
            kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(countBackend("POST", heartbeat), before + 1, kWaitMs);
        const auto goodbye =
            nlohmann::json::parse(backendRequests().back()["body"].get<std::string>());
        QCOMPARE(QString::fromStdString(goodbye["service_disabled_reason"].get<std::string>()),
                 QStringLiteral("device_sleeping"));

        AppHeartbeatService::shared().stop();
        m_logind->prepareForSleep(false);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("App", "System woke — sending immediate catch-up beat")), kWaitMs);
        // The beat itself starts as a task of its own, after the wake handler.
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(info("AppHeartbeat", "Sending immediate catch-up beat (wake)")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(countBackend("POST", heartbeat), before + 2, kWaitMs);
        // The periodic timer restarts only after the catch-up beat.
        QTRY_VERIFY_WITH_TIMEOUT(AppHeartbeatService::shared().isRunning(), kWaitMs);
        AppHeartbeatService::shared().stop();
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

    // The daemon drops its configuration as it reports the revocation; the app must not hand
    // the revoked credentials back to it, nor adopt that pairing again afterwards.
    void daemonRevocationUnpairsEverywhere() {
        pairEverywhere();
        PushTokenService::shared().setEnabled(true);
        PushTokenService::shared().setLocalToken(QStringLiteral("0aff"));
        const QByteArrayList commandsBefore = daemonCommands();
        LogCapture log;
        m_alerts.answerNext(0);

        QVERIFY(controlDaemon({{"request", "device_revoked"}}));

        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.presented().size(), 1, kWaitMs);
        const Alert alert = m_alerts.presented().first();
        QCOMPARE(alert.style, AlertStyle::Warning);
        QCOMPARE(alert.messageText, QStringLiteral("Device Removed"));
        QCOMPARE(
            alert.informativeText,
            QStringLiteral(
                "This device was removed from your Kindrel family. Protection has been disabled."));
        QCOMPARE(alert.buttons, QStringList{QStringLiteral("OK")});

        // The revocation's steps, in order.
        const QStringList expected{
            info("App", "Received device_revoked event"),
            QStringLiteral("error App: Device was revoked server-side"),
            info("AppHeartbeat", "App heartbeat stopped"),
            info("ScreenTime", "Screen time polling stopped"),
            info("Pairing", "Credentials cleared"),
        };
        qsizetype position = -1;
        for (const QString& line : expected) {
            const qsizetype found = log.lines().indexOf(line, position + 1);
            QVERIFY2(found > position,
                     qPrintable(line + QStringLiteral(" missing or out of order:\n") +
                                log.lines().join('\n')));
            position = found;
        }
        const QByteArrayList commands = daemonCommands().mid(commandsBefore.size());
        QVERIFY2(commands.indexOf("disable") >= 0 &&
                     commands.indexOf("disable") < commands.indexOf("clear_credentials"),
                 commands.join(' ').constData());
        QCOMPARE(
            countBackend("DELETE", QStringLiteral("/api/devices/%1/push-token").arg(kDeviceId)), 1);
        QVERIFY(!PairingService::shared().isPaired());
        QVERIFY(!KeychainManager::shared().load(CredentialKey::deviceToken));
        QVERIFY(!KeychainManager::shared().load(CredentialKey::configCode));
        QVERIFY(m_push.unregisterCount() >= 1);
        const auto daemonState = m_daemon.control({{"request", "query"}});
        QVERIFY(daemonState && !(*daemonState)["configured"].get<bool>());
    }

    void twoRevocationsInQuickSuccessionBothRun() {
        pairEverywhere();
        const int alertsBefore = static_cast<int>(m_alerts.presented().size());
        m_alerts.answerNext(0);
        m_alerts.answerNext(0);
        NotificationCenter::shared().postDeviceRevoked();
        NotificationCenter::shared().postDeviceRevoked();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(m_alerts.presented().size()), alertsBefore + 2,
                                  kWaitMs);
        QVERIFY(!PairingService::shared().isPaired());
    }

    void terminationIsLogged() {
        LogCapture log;
        m_delegate.applicationWillTerminate();
        QCOMPARE(log.lines(), QStringList{info("App", "Kindrel macOS app terminating")});
    }
};

KINDREL_TEST_MAIN(AppDelegateTest)
#include "test_app_delegate.moc"
