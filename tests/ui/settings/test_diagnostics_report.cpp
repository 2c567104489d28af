// The diagnostics report as a pure function of the state it reads, byte for byte, and the
// state it reads from the running app.
#include "credentials/CredentialStore.h"
#include "pairing/PairingService.h"
#include "foundation/AppConfig.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "support/DaemonClientHarness.h"
#include "support/TestEnvironment.h"
#include "ui/settings/DiagnosticsReport.h"

using namespace kindrel;

Q_DECLARE_METATYPE(kindrel::DiagnosticsState)

namespace {

// Not paired, no screen-time status: the smallest report.
DiagnosticsState baseState() {
    DiagnosticsState state;
    state.generated = QDateTime(QDate(2025, 1, 31), QTime(9, 5), Qt::UTC);
    state.protectionState = QStringLiteral("Disabled");
    state.isConfigured = true;
    state.dnsServerHost = QStringLiteral("dns.kindrel.example");
    state.operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    state.appVersion = QStringLiteral("2.1 (567)");
    return state;
}

// The title, the time and an empty line, then the given lines, joined as the report joins them.
QString expectedReport(std::initializer_list<const char*> protection,
                       std::initializer_list<const char*> rest) {
    QStringList list{QStringLiteral("KINDREL macOS DIAGNOSTICS"),
                     QStringLiteral("Generated: 2025-01-31T09:05:00Z"), QString()};
    for (const auto& section : {protection, rest})
        for (const char* text : section)
            list << QString::fromUtf8(text);
    return list.join(QLatin1Char('\n'));
}

} // namespace

class DiagnosticsReportTest : public QObject {
    Q_OBJECT
private slots:
    void report_data() {
        QTest::addColumn<DiagnosticsState>("state");
        QTest::addColumn<QString>("expected");
        const std::initializer_list<const char*> quietProtection = {"PROTECTION",
                                                                    "----------",
                                                                    "State: Disabled",
                                                                    "Active: false",
                                                                    "Configured: true",
                                                                    "Tampered: false",
                                                                    "Captive Portal: false",
                                                                    "Server: dns.kindrel.example",
                                                                    "App Heartbeat: Stopped",
                                                                    ""};

        QTest::newRow("not paired, no screen time")
            << baseState()
            << expectedReport(quietProtection,
                              {"PAIRING", "-------", "Paired: false", "", "SYSTEM", "------",
                               "macOS: Debian GNU/Linux 12 (bookworm)", "App Version: 2.1 (567)"});

        DiagnosticsState pairedBare = baseState();
        pairedBare.isPaired = true;
        QTest::newRow("paired without device name or profile")
            << pairedBare
            << expectedReport(quietProtection,
                              {"PAIRING", "-------", "Paired: true", "", "SYSTEM", "------",
                               "macOS: Debian GNU/Linux 12 (bookworm)", "App Version: 2.1 (567)"});

        DiagnosticsState everything = baseState();
        everything.protectionState = QStringLiteral("Protected");
        everything.isEnabled = true;
        everything.isTampered = true;
        everything.isCaptivePortal = true;
        everything.isHeartbeatRunning = true;
        everything.isPaired = true;
        everything.deviceName = QStringLiteral("Lea's laptop");
        everything.profileName = QStringLiteral("Lea");
        ScreenTimeStatusResponse full;
        full.isBlocked = true;
        full.blockReason = QStringLiteral("bedtime");
        full.minutesRemaining = 0; // present: written as 0
        full.secondsRemaining = 42;
        full.dailyLimitMinutes = 120;
        full.hasLimit = true;
        full.isPaused = true;
        full.detectedTimezone = QStringLiteral("Europe/Berlin");
        everything.screenTime = full;
        QTest::newRow("every line")
            << everything
            << expectedReport({"PROTECTION", "----------", "State: Protected", "Active: true",
                               "Configured: true", "Tampered: true", "Captive Portal: true",
                               "Server: dns.kindrel.example", "App Heartbeat: Running", ""},
                              {"PAIRING", "-------", "Paired: true", "Device: Lea's laptop",
                               "Profile: Lea", "", "SCREEN TIME", "-----------", "Blocked: true",
                               "Block Reason: bedtime", "Minutes Remaining: 0", "Has Limit: true",
                               "Paused: true", "Detected Timezone: Europe/Berlin", "", "SYSTEM",
                               "------", "macOS: Debian GNU/Linux 12 (bookworm)",
                               "App Version: 2.1 (567)"});

        DiagnosticsState sparseScreenTime = baseState();
        sparseScreenTime.screenTime = ScreenTimeStatusResponse{};
        sparseScreenTime.screenTime->minutesRemaining = 1234567;
        QTest::newRow("screen time without its optional lines, minutes without grouping")
            << sparseScreenTime
            << expectedReport(quietProtection,
                              {"PAIRING", "-------", "Paired: false", "", "SCREEN TIME",
                               "-----------", "Blocked: false", "Minutes Remaining: 1234567",
                               "Has Limit: false", "Paused: false", "", "SYSTEM", "------",
                               "macOS: Debian GNU/Linux 12 (bookworm)", "App Version: 2.1 (567)"});

        DiagnosticsState unpairedWithDeviceName = baseState();
        unpairedWithDeviceName.deviceName = QString();
        QTest::newRow("device name set but empty")
            << unpairedWithDeviceName
            << expectedReport(quietProtection,
                              {"PAIRING", "-------", "Paired: false", "Device: ", "", "SYSTEM",
                               "------", "macOS: Debian GNU/Linux 12 (bookworm)",
                               "App Version: 2.1 (567)"});
    }
    void report() {
        QFETCH(DiagnosticsState, state);
        QFETCH(QString, expected);
        const QString text = generateDiagnosticsReport(state);
        QCOMPARE(text, expected);
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
    }

    // The time is UTC with second precision and the suffix Z, whatever the clock gave.
    void generatedTime_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("line");
        QTest::newRow("milliseconds dropped")
            << QDateTime(QDate(2025, 1, 31), QTime(9, 5, 7, 999), Qt::UTC)
            << "Generated: 2025-01-31T09:05:07Z";
        QTest::newRow("offset converted to UTC")
            << QDateTime(QDate(2025, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600)
            << "Generated: 2024-12-31T23:30:00Z";
    }
    void generatedTime() {
        QFETCH(QDateTime, time);
        QFETCH(QString, line);
        DiagnosticsState state = baseState();
        state.generated = time;
        QCOMPARE(generateDiagnosticsReport(state).split(QLatin1Char('\n')).at(1), line);
    }

    // The state comes from the running app, and nothing secret gets into it.
    void currentStateReadsTheAppWithoutCredentials() {
        test::resetStores();
        AppInfoValues info;
        info.version = QStringLiteral("2.1");
        info.build = QStringLiteral("812");
        info.osVersionText = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        AppInfo::overrideForTesting(info);
        qputenv("KINDREL_DNS_SERVER_HOST", "dns.family.test");
        AppConfig::reload();
        const QString configCode = QStringLiteral("cfg5e1d7");
        const QString token = QString(64, QLatin1Char('d'));
        const QString stableId = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
        test::storePairing(configCode, token, 4242);
        CredentialStore::shared().save(stableId, CredentialKey::stableDeviceId);
        Preferences::set(PreferenceKeys::pairedDeviceName, QStringLiteral("Study PC"));
        Preferences::set(PreferenceKeys::pairedProfileName, QStringLiteral("Lea"));
        PairingService::shared().readStoredPairing();

        const DiagnosticsState state = currentDiagnosticsState();
        QVERIFY(qAbs(state.generated.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QVERIFY(state.isPaired);
        QCOMPARE(state.deviceName, std::optional<QString>(QStringLiteral("Study PC")));
        QCOMPARE(state.profileName, std::optional<QString>(QStringLiteral("Lea")));
        QCOMPARE(state.dnsServerHost, QStringLiteral("dns.family.test"));
        QCOMPARE(state.operatingSystem, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
        QVERIFY(state.appVersion.startsWith(QStringLiteral("2.1")));
        QVERIFY(!state.isHeartbeatRunning);
        QVERIFY(!state.screenTime);

        const QString text = generateDiagnosticsReport(state);
        for (const QString& secret : {configCode, token, stableId, QStringLiteral("4242")})
            QVERIFY2(!text.contains(secret), qPrintable(secret));

        qunsetenv("KINDREL_DNS_SERVER_HOST");
        AppConfig::reload();
        AppInfo::resetForTesting();
    }
};

KINDREL_TEST_MAIN(DiagnosticsReportTest)
#include "test_diagnostics_report.moc"
