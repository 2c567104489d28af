// The built app in a Wayland session: sway on its headless backend with swaybar, a real
// StatusNotifierItem host that draws the icon's pixels as given, on a private session bus.
// The icon must register (also when the bar starts after the app) and stand out on the bar,
// whatever the bar's colour and whether the desktop is light or dark; a click on it must open
// the menu window; the settings and pairing windows must float at their own sizes.
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakeAppearancePortal.h"
#include "support/GlyphContrast.h"
#include "support/PrivateBus.h"
#include "support/ProcessRunner.h"
#include "support/SwaySession.h"
#include "support/TestEnvironment.h"
#include "ui/menu/MenuWindow.h"
#include "ui/pairing/PairingWindowView.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <optional>

using namespace kindrel;
using namespace kindrel::test;

namespace {

const QSize kOutput(1024, 768);
const QColor kBlackBar(0, 0, 0);
const QColor kWhiteBar(255, 255, 255);
// The app runs at this time scale: its 30 s wait for a tray lasts 3 s.
constexpr double kTimeScale = 0.1;
// WCAG's least contrast for graphics that must be recognised.
constexpr double kLegibleContrast = 3.0;
enum : uint { noPreference = 0, darkDesktop = 1, lightDesktop = 2 };

} // namespace

class WaylandTrayTest : public QObject {
    Q_OBJECT
private:
    PrivateBus m_bus{PrivateBus::Access::anyUser};
    SwaySession m_sway;
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    std::unique_ptr<FakeAppearancePortal> m_portal;
    std::unique_ptr<ChildProcess> m_app;
    QDBusConnection m_connection{QStringLiteral("none")};
    int m_portals = 0;
    bool m_isPaired = false;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = m_sway.clientEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"), m_daemon.socketPath());
        env.insert(QStringLiteral("KINDREL_BACKEND_URL"), m_backend.baseUrl());
        env.insert(QStringLiteral("KINDREL_TIME_SCALE"), QString::number(kTimeScale));
        env.insert(QStringLiteral("KINDREL_NO_AUTOSTART"), QStringLiteral("1"));
        return env;
    }

    void startApp(uint colorScheme = noPreference) {
        m_portal = std::make_unique<FakeAppearancePortal>(
            m_bus, QStringLiteral("portal-%1").arg(++m_portals), colorScheme);
        QVERIFY(m_portal->isServing());
        m_app = std::make_unique<ChildProcess>(builtProgram("KINDREL_APP_BINARY"), QStringList{},
                                               environment());
        QVERIFY(m_app->isRunning());
    }

    // Paired (it stays so), so that protection is on and the full glyph shows.
    void pair() {
        if (m_isPaired)
            return;
        const FinishedProcess pairing =
            runToEnd(builtProgram("KINDREL_DEMO_PAIR"), {m_backend.pairingCode()}, environment());
        QVERIFY2(pairing.exitCode == 0, qPrintable(pairing.standardError));
        m_isPaired = true;
    }

    QString appLog() const { return m_app ? m_app->standardError() : QString(); }

    // The items swaybar's watcher lists, as "service/path".
    QStringList registeredItems() const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher")
            << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = m_connection.call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
    }

    QString activateItem() const {
        const QStringList items = registeredItems();
        if (items.isEmpty())
            return QStringLiteral("no item");
        const qsizetype slash = items.first().indexOf(QLatin1Char('/'));
        QDBusMessage call = QDBusMessage::createMethodCall(
            items.first().left(slash), items.first().mid(slash),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        call << 0 << 0;
        const QDBusMessage reply = m_connection.call(call);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
    }

    std::optional<SwayWindow> appWindow(const std::function<bool(const SwayWindow&)>& matches) {
        for (const SwayWindow& window : m_sway.windows())
            if (matches(window))
                return window;
        return std::nullopt;
    }

    // The lines of the app's own log above info.
    QStringList ownWarnings() const {
        static const QRegularExpression line(QStringLiteral("^(warning|error|fault) \\w+: .*$"),
                                             QRegularExpression::MultilineOption);
        QStringList found;
        for (auto match = line.globalMatch(appLog()); match.hasNext();)
            found << match.next().captured(0);
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!m_bus.address().isEmpty(), "dbus-daemon (scripts/install-deps) must run");
        const QString failure = m_sway.start(m_bus, kOutput, kBlackBar);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_connection = m_bus.connect(QStringLiteral("test"));
        QVERIFY(m_daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}));
        QVERIFY(m_backend.start({QStringLiteral("--demo-family")}));
    }

    void cleanup() {
        if (m_app && m_app->isRunning())
            QVERIFY2(ownWarnings().isEmpty(), qPrintable(ownWarnings().join(QLatin1Char('\n'))));
        if (m_app && m_app->isRunning())
            m_app->terminate();
        m_app.reset();
        m_portal.reset();
        QVERIFY(m_sway.setBar(kBlackBar).isEmpty());
    }

    // The bar starts a few seconds after the app (the login race): the item registers with it.
    void itemRegistersWhenTheBarAppearsAfterTheApp() {
        QCOMPARE(m_sway.setBar(std::nullopt), QString());
        QTRY_VERIFY_WITH_TIMEOUT(registeredItems().isEmpty(), kWaitMs);
        startApp();
        QTRY_COMPARE_WITH_TIMEOUT(runToEnd(builtProgram("KINDREL_APP_BINARY"),
                                           {QStringLiteral("--status")}, environment())
                                      .exitCode,
                                  0, kWaitMs);
        QCOMPARE(m_sway.setBar(kBlackBar), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(!registeredItems().isEmpty(), qPrintable(appLog() + m_sway.log()),
                                  kWaitMs);
    }

    // A click on the icon reaches the app as Activate: the menu window opens (where sway
    // puts it: a Wayland client cannot place its windows).
    void activateOpensTheMenuWindow() {
        startApp();
        QTRY_VERIFY2_WITH_TIMEOUT(!registeredItems().isEmpty(), qPrintable(appLog()), kWaitMs);
        const auto isMenuWindow = [](const SwayWindow& window) {
            return window.contentSize.width() == MenuWindow::kWidth;
        };
        QVERIFY(!appWindow(isMenuWindow));
        QCOMPARE(activateItem(), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(appWindow(isMenuWindow), qPrintable(appLog()), kWaitMs);
        QVERIFY(appWindow(isMenuWindow)->isFloating);
    }

    // Unpaired: "Enter Pairing Code" is how a family starts.
    void showOpensAFloatingWindowAtItsSize_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("settings") << "settings"
                                  << "Kindrel Settings" << QSize(450, 420);
        QTest::newRow("pairing") << "pairing"
                                 << "Pair Device" << PairingWindowView::kContentSize;
    }
    void showOpensAFloatingWindowAtItsSize() {
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        startApp();
        QTRY_VERIFY2_WITH_TIMEOUT(!registeredItems().isEmpty(), qPrintable(appLog()), kWaitMs);
        const FinishedProcess show = runToEnd(builtProgram("KINDREL_APP_BINARY"),
                                              {QStringLiteral("--show"), window}, environment());
        QVERIFY2(show.exitCode == 0, qPrintable(show.standardError));
        const auto isShown = [&](const SwayWindow& candidate) { return candidate.title == title; };
        QTRY_VERIFY2_WITH_TIMEOUT(appWindow(isShown), qPrintable(appLog()), kWaitMs);
        const SwayWindow shown = *appWindow(isShown);
        QVERIFY(shown.isFloating);
        QCOMPARE(shown.contentSize, size);
        QVERIFY(QRect(QPoint(0, 0), kOutput).contains(shown.frame));
    }

    // Measured from a screenshot of the bar: the glyph stands out from it by at least 3:1.
    void glyphStandsOutOnTheBar_data() {
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<uint>("colorScheme");
        QTest::addColumn<bool>("paired");
        // Unpaired first: the computer stays paired once it is.
        QTest::newRow("off, black bar, light desktop") << kBlackBar << uint(lightDesktop) << false;
        QTest::newRow("off, white bar, dark desktop") << kWhiteBar << uint(darkDesktop) << false;
        QTest::newRow("on, black bar, light desktop") << kBlackBar << uint(lightDesktop) << true;
        QTest::newRow("on, black bar, dark desktop") << kBlackBar << uint(darkDesktop) << true;
        QTest::newRow("on, white bar, light desktop") << kWhiteBar << uint(lightDesktop) << true;
        QTest::newRow("on, white bar, dark desktop") << kWhiteBar << uint(darkDesktop) << true;
    }
    void glyphStandsOutOnTheBar() {
        QFETCH(QColor, bar);
        QFETCH(uint, colorScheme);
        QFETCH(bool, paired);
        if (paired)
            pair();
        QCOMPARE(m_sway.setBar(bar), QString());
        startApp(colorScheme);
        QTRY_VERIFY2_WITH_TIMEOUT(!registeredItems().isEmpty(), qPrintable(appLog()), kWaitMs);

        // The tray sits at the right end of the bar; the workspace buttons at the left.
        const QRect trayArea(kOutput.width() / 2, 0, kOutput.width() / 2, SwaySession::kBarHeight);
        const QRect bareBar(kOutput.width() / 4, 0, kOutput.width() / 4, SwaySession::kBarHeight);
        QImage shot;
        QRect icon;
        // The bar draws the icon once it has fetched it. Each look takes a screenshot: the
        // wait is counted in time, not in looks.
        for (QDeadlineTimer deadline(kWaitMs); !deadline.hasExpired(); QTest::qWait(100)) {
            shot = m_sway.screenshot();
            icon = differingArea(shot, trayArea, bar.rgb());
            if (icon.width() >= 12 && icon.height() >= 12)
                break;
        }
        QVERIFY2(icon.width() >= 12 && icon.height() >= 12, "no icon visible on the bar");
        const GlyphContrast measured = measureGlyphContrast(shot, icon, bareBar);
        QCOMPARE(QColor(measured.background), bar);
        QVERIFY2(measured.contrast >= kLegibleContrast, qPrintable(measured.describe()));
    }
};

KINDREL_TEST_MAIN(WaylandTrayTest)
#include "test_wayland_tray.moc"
