/*
 * Tests the settings read from the environment, the stored preferences, the log lines and the time
 * scale. Table-driven slots come in pairs: the _data slot fills the rows, and the slot of the same
 * name runs once for each row. The settings tests change variables through an EnvironmentScope and
 * then load a fresh result, which holds a config or, when a value is refused, an error text. The
 * current settings and the time scale are shared by the whole process, so a change one test leaves
 * behind reaches the tests declared after it.
 */
#include "foundation/AppConfig.h"
#include "foundation/LogCapture.h"
#include "platform/Preferences.h"
#include "foundation/Signposts.h"
#include "foundation/TimeScale.h"
#include "support/EnvironmentScope.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>

using namespace kindrel;
using kindrel::test::EnvironmentScope;

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. The preferences test
    // relies on it, since its first checks expect the keys k and n to be absent.
    void init() { test::resetStores(); }

    void backendUrlRule_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.kindrel.example" << true;
        QTest::newRow("https with port and path") << "https://10.1.2.3:8443/base" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http loopback range") << "http://127.8.9.10" << true;
        QTest::newRow("http localhost") << "http://localhost:3000" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:3000" << true;
        QTest::newRow("http remote") << "http://api.kindrel.example" << false;
        QTest::newRow("http private range") << "http://192.168.1.2" << false;
        // The host only begins with localhost and names a different machine, so a prefix match in
        // the rule would fail this row.
        QTest::newRow("http localhost lookalike") << "http://localhost.evil.example" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not a url") << "kindrel" << false;
    }
    void backendUrlRule() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // The check returns a complaint, so an empty string means the URL is accepted.
        QCOMPARE(AppConfig::checkBackendUrl(url).isEmpty(), accepted);
    }

    void webLinkRule_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https root") << "https://kindrel.example/" << true;
        QTest::newRow("https path") << "https://kindrel.example/app-privacy" << true;
        // URL schemes are case-insensitive, so a literal comparison with https would refuse this
        // valid link.
        QTest::newRow("upper-case scheme") << "HTTPS://kindrel.example/contact" << true;
        // Unlike the backend URL, a web link opens in the user's browser: never plain http.
        QTest::newRow("http loopback") << "http://127.0.0.1/" << false;
        QTest::newRow("http") << "http://kindrel.example/" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "/contact" << false;
        // The third slash already starts the path, which leaves the host empty.
        QTest::newRow("no host") << "https:///contact" << false;
        QTest::newRow("space in host") << "https://kindrel example/" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webLinkRule() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(AppConfig::checkWebLinkUrl(url).isEmpty(), accepted);
    }

    // Web links are settings like the others: compiled defaults, environment overrides, listed
    // by --help; an invalid one never stops start-up.
    void webLinksAreSettings() {
        const auto defaults = AppConfig::load();
        QVERIFY(defaults.config);
        for (const WebLink link :
             {WebLink::website, WebLink::support, WebLink::privacy, WebLink::account}) {
            const QString url = defaults.config->webLinkUrl(link);
            QVERIFY2(AppConfig::checkWebLinkUrl(url).isEmpty(), qPrintable(url));
            QVERIFY2(QUrl(url).host().endsWith(QLatin1String(".example")), qPrintable(url));
        }
        QCOMPARE(QUrl(defaults.config->supportUrl).path(), QStringLiteral("/contact"));
        QCOMPARE(QUrl(defaults.config->privacyUrl).path(), QStringLiteral("/app-privacy"));

        // The lambda limits the overrides to this one load. The result is returned by value, so
        // the checks below still have it after the scope has ended.
        const auto overridden = [] {
            EnvironmentScope environment;
            environment.set("KINDREL_SUPPORT_URL", "https://help.test/contact")
                .set("KINDREL_ACCOUNT_URL", "not a url");
            return AppConfig::load();
        }();
        QVERIFY(overridden.config);
        QCOMPARE(overridden.config->webLinkUrl(WebLink::support),
                 QStringLiteral("https://help.test/contact"));
        // The invalid link is kept word for word and the load still succeeds. Code that opens a
        // link therefore can't take a loaded config as proof that the link passes checkWebLinkUrl.
        QCOMPARE(overridden.config->webLinkUrl(WebLink::account), QStringLiteral("not a url"));
        QCOMPARE(overridden.config->webLinkUrl(WebLink::website), defaults.config->websiteUrl);

        const QString help = overridden.config->describe().join(QLatin1Char('\n'));
        for (const char* variable : {"KINDREL_WEBSITE_URL", "KINDREL_SUPPORT_URL",
                                     "KINDREL_PRIVACY_URL", "KINDREL_ACCOUNT_URL"})
            QVERIFY2(help.contains(QLatin1String(variable)), variable);
        // The listing shows the value in force, here the override, and not the compiled default.
        QVERIFY(help.contains(QStringLiteral("KINDREL_SUPPORT_URL = https://help.test/contact")));
    }

    void environmentOverridesDefaults() {
        EnvironmentScope environment;
        environment.set("KINDREL_BACKEND_URL", "http://127.0.0.1:9/")
            .set("KINDREL_DNS_SERVER_HOST", "dns.test");
        const auto result = AppConfig::load();
        QVERIFY(result.config);
        QCOMPARE(result.config->backendBaseUrl, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(result.config->dnsServerHost, QStringLiteral("dns.test"));

        // One refused value makes the whole load fail: there is no config with a default put in
        // its place, only the error.
        environment.set("KINDREL_BACKEND_URL", "http://api.kindrel.example");
        const auto refused = AppConfig::load();
        QVERIFY(!refused.config);
        QVERIFY(refused.error.contains(QStringLiteral("https")));

        // The backend URL is made valid again first, so that the negative time scale is the only
        // reason left for the refusal.
        environment.set("KINDREL_BACKEND_URL", "https://api.kindrel.example")
            .set("KINDREL_TIME_SCALE", "-1");
        QVERIFY(!AppConfig::load().config);
    }

    // Pool threads read the settings (the time scale of a socket wait) while a test reloads
    // them on the main thread: every read sees a whole, valid set.
    void settingsReadFromOtherThreadsWhileReloaded() {
        // The expected value is read once, before the threads start. The environment stays the
        // same throughout, so every reload must produce this same socket path.
        const QString socket = qEnvironmentVariable("KINDREL_DAEMON_SOCKET");
        std::atomic<bool> done = false;
        std::atomic<int> wrongReads = 0;
        std::vector<std::thread> readers;
        for (int i = 0; i < 2; ++i)
            readers.emplace_back([&] {
                // Mismatches are counted instead of checked here, because a failing QCOMPARE would
                // only return from the lambda and leave the test function running. The 1.0 also
                // requires that no earlier test left another time scale in force.
                while (!done) {
                    if (AppConfig::current().daemonSocket != socket || timeScale() != 1.0)
                        ++wrongReads;
                }
            });
        for (int i = 0; i < 2000; ++i)
            AppConfig::reload();
        // The readers loop until they see this flag, so it must be set before the joins. No check
        // may return early between starting and joining them, since destroying a joinable
        // std::thread terminates the process.
        done = true;
        for (std::thread& reader : readers)
            reader.join();
        QCOMPARE(wrongReads.load(), 0);
    }

    void preferencesDistinguishAbsentFromStored() {
        QVERIFY(!Preferences::string("k"));
        QVERIFY(!Preferences::integer("n"));
        // A stored empty string must come back as a present value, as must the false stored below;
        // neither may be taken for a missing key.
        Preferences::setString("k", "");
        QCOMPARE(Preferences::string("k"), std::optional<QString>(QString()));
        Preferences::setInteger("n", std::numeric_limits<qint64>::min());
        QCOMPARE(Preferences::integer("n"),
                 std::optional<qint64>(std::numeric_limits<qint64>::min()));
        Preferences::setBoolean("b", false);
        QCOMPARE(Preferences::boolean("b"), std::optional<bool>(false));
        // The value has 16 significant digits, so a store that kept only six would return
        // 1765860000 and fail. Comparing optionals is exact, unlike QCOMPARE on two plain doubles,
        // which allows a small difference.
        Preferences::setReal("d", 1765860000.123456);
        QCOMPARE(Preferences::real("d"), std::optional<double>(1765860000.123456));
        QVERIFY(!Preferences::boolean("k")); // wrong type reads as absent
        Preferences::remove("n");
        QVERIFY(!Preferences::integer("n"));
        // Storing nullopt removes the key, so contains is false afterwards instead of reporting an
        // empty entry.
        Preferences::setOptionalString("k", std::nullopt);
        QVERIFY(!Preferences::contains("k"));
        QVERIFY(Preferences::filePath().startsWith(test::TestEnvironment::current().root()));
    }

    void logLinesAndSignposts() {
        LogCapture capture;
        log::app.info("Kindrel macOS app launched");
        // The line break becomes a space, so one call stays one line and the count below holds.
        log::pairing.fault("multi\nline");
        const auto id = Signposts::beginInterval("AppLaunch");
        Signposts::endInterval(id);
        Signposts::endInterval(id); // ending twice logs once
        Signposts::event("FirstDaemonStatus");
        const QStringList lines = capture.lines();
        // Two log calls, one begin, one end and one event make five; the repeated end adds
        // nothing.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("info App: Kindrel macOS app launched"));
        QCOMPARE(lines[1], QStringLiteral("fault Pairing: multi line"));
        QVERIFY(QRegularExpression("^info PointsOfInterest: begin AppLaunch #\\d+$")
                    .match(lines[2])
                    .hasMatch());
        QVERIFY(QRegularExpression("^info PointsOfInterest: end AppLaunch #\\d+ \\(\\d+ ms\\)$")
                    .match(lines[3])
                    .hasMatch());
        QCOMPARE(lines[4], QStringLiteral("info PointsOfInterest: event FirstDaemonStatus"));
    }

    void timeScaleShrinksDurations() {
        // 45 s times 0.001 is 45 ms.
        setTimeScaleForTesting(0.001);
        QCOMPARE(scaled(std::chrono::seconds(45)), std::chrono::milliseconds(45));
        // Zero does not shrink durations to nothing: 3 s stays 3000 ms. It also leaves the tests
        // that follow at full length.
        setTimeScaleForTesting(0);
        QCOMPARE(scaled(std::chrono::seconds(3)), std::chrono::milliseconds(3000));
    }

    void noAutostartSetting_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("registerLoginItem");
        // The variable is a negative switch, so unset and 0 both keep the login item registered,
        // and 1 turns it off.
        QTest::newRow("unset") << QByteArray() << true << true;
        QTest::newRow("0") << QByteArray("0") << true << true;
        QTest::newRow("1") << QByteArray("1") << true << false;
        QTest::newRow("anything else is refused") << QByteArray("yes") << false << false;
    }
    void noAutostartSetting() {
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        QFETCH(bool, registerLoginItem);
        const auto result = [&] {
            const EnvironmentScope environment("KINDREL_NO_AUTOSTART", value);
            return AppConfig::load();
        }();
        QCOMPARE(bool(result.config), accepted);
        // A refused result has no config to read, so the third column of the refused row is never
        // compared.
        if (accepted)
            QCOMPARE(result.config->registerLoginItem, registerLoginItem);
        else
            QVERIFY(result.error.contains(QStringLiteral("KINDREL_NO_AUTOSTART")));
    }
};

KINDREL_TEST_MAIN(PlatformTest)
#include "test_config.moc"
