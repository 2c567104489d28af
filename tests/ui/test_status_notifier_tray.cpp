// The built app on a desktop whose tray speaks StatusNotifierItem over D-Bus (KDE Plasma,
// GNOME's AppIndicator extension, Budgie, Cinnamon, Waybar ...): a watcher and host of the
// test's own on a private session bus, an Xvfb display for the windows and the pointer, and
// the simulators behind the app so protection can switch. The host reads the item and clicks
// it as a panel does. Also the login race: the panel may start after the app, even after the
// app gave up waiting and showed its window.
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakeAppearancePortal.h"
#include "support/PrivateBus.h"
#include "support/ProcessRunner.h"
#include "support/StatusNotifierHost.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"
#include "ui/MenuBarIcon.h"
#include "ui/menu/MenuWindow.h"

#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QIcon>

#include <chrono>
#include <cmath>
#include <optional>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// The app runs at this time scale: its 30 s wait for a tray lasts 3 s.
constexpr double kTimeScale = 0.1;
// The app's lines that say it waits for a tray (its event loop runs, the wait has begun) and
// that it stopped waiting.
const QString kLaunchedLine = QStringLiteral("Kindrel macOS app launched");
const QString kFallbackLine =
    QStringLiteral("No system tray available; showing the menu window as a window");

// When the panel starts, counted from the app's launch.
enum class PanelStart { beforeTheApp, duringTheWait, afterTheWait };

int scaledMs(std::chrono::milliseconds duration) {
    return int(std::lround(double(duration.count()) * kTimeScale));
}

// Which tray artwork an icon image shows: the candidate it differs least from.
struct TrayImage {
    QString name;
    bool darkPanel = false;
    double difference = 0;
};

TrayImage closestTrayImage(const QImage& image) {
    std::optional<TrayImage> best;
    for (const bool isConnected : {true, false})
        for (const bool dark : {false, true}) {
            const MenuBarIcon icon{isConnected};
            const QString name = icon.imageName();
            const QImage candidate = icon.icon(dark)
                                         .pixmap(image.size())
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
            double difference = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y);
                    const QRgb b = candidate.pixel(x, y);
                    difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                  std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
                }
            difference /= double(image.width() * image.height() * 4 * 255);
            if (!best || difference < best->difference)
                best = TrayImage{name, dark, difference};
        }
    return best.value_or(TrayImage{});
}

} // namespace

Q_DECLARE_METATYPE(PanelStart)

class StatusNotifierTrayTest : public QObject {
    Q_OBJECT
private:
    XvfbDisplay m_x;
    PrivateBus m_bus;
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    std::unique_ptr<StatusNotifierHost> m_host;
    std::unique_ptr<ChildProcess> m_app;
    int m_hosts = 0;

    QProcessEnvironment environment(double timeScale = kTimeScale) const {
        QProcessEnvironment env = m_x.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"), m_daemon.socketPath());
        env.insert(QStringLiteral("KINDREL_BACKEND_URL"), m_backend.baseUrl());
        env.insert(QStringLiteral("KINDREL_TIME_SCALE"), QString::number(timeScale));
        env.insert(QStringLiteral("KINDREL_NO_AUTOSTART"), QStringLiteral("1"));
        return env;
    }

    // A panel starting: the watcher with its host on the bus.
    void startHost(bool hostRegistered = true) {
        m_host = std::make_unique<StatusNotifierHost>(
            m_bus, QStringLiteral("host-%1").arg(++m_hosts), hostRegistered);
        QVERIFY(m_host->isServing());
    }

    void startApp(double timeScale = kTimeScale) {
        m_app = std::make_unique<ChildProcess>(builtProgram("KINDREL_APP_BINARY"), QStringList{},
                                               environment(timeScale));
        QVERIFY(m_app->isRunning());
    }

    QList<XWindow> appWindows() const { return m_x.visibleWindows(QStringLiteral("Kindrel")); }

    std::optional<XWindow> menuWindow() const {
        for (const XWindow& window : appWindows())
            if (window.geometry.width() == MenuWindow::kWidth)
                return window;
        return std::nullopt;
    }

    bool windowNamed(const QString& title) const {
        return !m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
                    .standardOutput.isEmpty();
    }

    void closeMenuWindow() {
        if (!menuWindow())
            return;
        m_x.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!menuWindow(), kWaitMs);
    }

    QString appLog() const { return m_app ? m_app->standardError() : QString(); }

private slots:
    void initTestCase() {
        const QString failure = m_x.start(kDesktopScreen);
        if (!failure.isEmpty())
            QSKIP(qPrintable(QStringLiteral("Xvfb cannot start here: %1").arg(failure)));
        QVERIFY2(!m_bus.address().isEmpty(), "dbus-daemon (scripts/install-deps) must run");
        QVERIFY(m_daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}));
        QVERIFY(m_backend.start({QStringLiteral("--demo-family")}));
        // Paired, so that protection is on and can be switched.
        const FinishedProcess pairing =
            runToEnd(builtProgram("KINDREL_DEMO_PAIR"), {m_backend.pairingCode()}, environment());
        QVERIFY2(pairing.exitCode == 0, qPrintable(pairing.standardError));
    }

    void cleanup() {
        if (m_app && m_app->isRunning())
            m_app->terminate();
        m_app.reset();
        m_host.reset();
    }

    // The panel is there before the app, or starts after the app's launch: while the app waits
    // for a tray (the login race), or after it gave up and showed its window, which then gives
    // way to the icon. The watcher may also be there before its host registers: the host's
    // announcement counts. The test starts the panel when the app's log says it is waiting or
    // has stopped waiting, so the order never depends on how fast the machine is; a panel
    // that comes during the wait comes at once, and the app waits its real 30 s for it.
    void itemRegistersWhenThePanelStarts_data() {
        QTest::addColumn<PanelStart>("panelStart");
        QTest::addColumn<bool>("watcherFirst");
        QTest::newRow("panel already there") << PanelStart::beforeTheApp << false;
        QTest::newRow("panel during the app's wait") << PanelStart::duringTheWait << false;
        QTest::newRow("watcher there, host during the app's wait")
            << PanelStart::duringTheWait << true;
        QTest::newRow("panel after the app gave up") << PanelStart::afterTheWait << false;
    }
    void itemRegistersWhenThePanelStarts() {
        QFETCH(PanelStart, panelStart);
        QFETCH(bool, watcherFirst);
        if (panelStart == PanelStart::beforeTheApp || watcherFirst)
            startHost(!watcherFirst);
        startApp(panelStart == PanelStart::duringTheWait ? 1.0 : kTimeScale);
        if (panelStart != PanelStart::beforeTheApp) {
            const QString waited =
                panelStart == PanelStart::duringTheWait ? kLaunchedLine : kFallbackLine;
            QVERIFY2(m_app->waitForOutput(waited), qPrintable(appLog()));
            if (watcherFirst) {
                QVERIFY(m_host->registeredItems().isEmpty());
                m_host->registerHost();
            } else {
                startHost();
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), qPrintable(appLog()),
                                  kWaitMs);
        QCOMPARE(appLog().contains(kFallbackLine), panelStart == PanelStart::afterTheWait);
        // The window shown for want of a tray has made way for the icon.
        QTRY_VERIFY_WITH_TIMEOUT(!menuWindow(), kWaitMs);
    }

    void itemDescribesTheApp() {
        startHost();
        startApp();
        QTRY_VERIFY2_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), qPrintable(appLog()),
                                  kWaitMs);
        const QVariantMap item = m_host->itemProperties();
        QCOMPARE(item.value(QStringLiteral("Id")).toString(), QStringLiteral("Kindrel"));
        QCOMPARE(item.value(QStringLiteral("Title")).toString(), QStringLiteral("Kindrel"));
        QCOMPARE(item.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QVERIFY(!item.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_host->toolTipTitle(),
                                  QStringLiteral("Kindrel \u2014 Protected"), kWaitMs);
        const TrayImage image = closestTrayImage(m_host->iconPixmap());
        QCOMPARE(image.name, QStringLiteral("MenuBarIcon"));
        QVERIFY2(image.difference < 0.02, qPrintable(QString::number(image.difference)));
    }

    // The icon and the tooltip follow protection, with a NewIcon signal for the panel.
    void iconFollowsProtection() {
        startHost();
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(closestTrayImage(m_host->iconPixmap()).name,
                                  QStringLiteral("MenuBarIcon"), kWaitMs);

        const int newIcons = m_host->signalCount(QStringLiteral("NewIcon"));
        QVERIFY(m_daemon.control({{"request", "set"}, {"fields", {{"state", "disabled"}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->signalCount(QStringLiteral("NewIcon")) > newIcons,
                                 kWaitMs);
        QCOMPARE(closestTrayImage(m_host->iconPixmap()).name, QStringLiteral("MenuBarIconOff"));
        QTRY_COMPARE_WITH_TIMEOUT(m_host->toolTipTitle(), QStringLiteral("Kindrel \u2014 Disabled"),
                                  kWaitMs);

        const int offIcons = m_host->signalCount(QStringLiteral("NewIcon"));
        QVERIFY(m_daemon.control({{"request", "set"}, {"fields", {{"state", "enabled"}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(m_host->signalCount(QStringLiteral("NewIcon")) > offIcons,
                                 kWaitMs);
        QCOMPARE(closestTrayImage(m_host->iconPixmap()).name, QStringLiteral("MenuBarIcon"));
        QTRY_COMPARE_WITH_TIMEOUT(m_host->toolTipTitle(),
                                  QStringLiteral("Kindrel \u2014 Protected"), kWaitMs);
    }

    // A click reaches the app as Activate(x, y) at the pointer: the menu window opens there,
    // kept inside the screen.
    void activateOpensTheMenuWindowAtThePoint_data() {
        QTest::addColumn<QPoint>("point");
        QTest::newRow("panel at the top") << QPoint(600, 12);
        QTest::newRow("bottom-right corner") << QPoint(1015, 760);
        QTest::newRow("left edge") << QPoint(2, 300);
    }
    void activateOpensTheMenuWindowAtThePoint() {
        QFETCH(QPoint, point);
        startHost();
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), kWaitMs);
        QVERIFY(!menuWindow());

        QCOMPARE(m_x.xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                              QString::number(point.y())})
                     .exitCode,
                 0);
        QCOMPARE(m_host->clickItem(QStringLiteral("Activate"), point.x(), point.y()), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(menuWindow(), qPrintable(appLog()), kWaitMs);
        const QRect window = menuWindow()->geometry;
        QVERIFY2(QRect(QPoint(0, 0), kDesktopScreen).contains(window),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
        // Beside the point: it touches the point's column and sits right above or below it.
        QVERIFY(window.left() <= point.x() + 1 && window.right() >= point.x() - 1);
        QVERIFY(std::min(std::abs(window.top() - point.y()),
                         std::abs(window.bottom() - point.y())) < 16);
    }

    // The exported menu holds what the tray's context menu holds, and its entries work. The
    // computer is a child's: "Quit Kindrel" asks in the menu window instead of quitting.
    void exportedMenuWorks() {
        startHost();
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), kWaitMs);
        const auto layout = m_host->menuLayout();
        QVERIFY(layout);
        const auto open = layout->find(QStringLiteral("Open Kindrel"));
        const auto settings = layout->find(QStringLiteral("Settings..."));
        const auto quit = layout->find(QStringLiteral("Quit Kindrel"));
        QVERIFY(open && settings && quit);

        QCOMPARE(m_host->clickMenuEntry(open->id), QString());
        QTRY_VERIFY_WITH_TIMEOUT(menuWindow(), kWaitMs);
        closeMenuWindow();

        QCOMPARE(m_host->clickMenuEntry(settings->id), QString());
        QTRY_VERIFY_WITH_TIMEOUT(windowNamed(QStringLiteral("Kindrel Settings")), kWaitMs);

        QCOMPARE(m_host->clickMenuEntry(quit->id), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(menuWindow(), qPrintable(appLog()), kWaitMs);
        QVERIFY(m_app->isRunning());
        QVERIFY(!appLog().contains(QStringLiteral("Kindrel macOS app terminating")));
    }

    // The glyph is drawn for the desktop's colour scheme and drawn again when the user
    // switches between light and dark; hosts that tint symbolic icons get its name too.
    void glyphFollowsTheDesktopsColourScheme() {
        enum : uint { noPreference = 0, dark = 1, light = 2 };
        FakeAppearancePortal portal(m_bus, QStringLiteral("portal"), light);
        QVERIFY(portal.isServing());
        startHost();
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), kWaitMs);
        // Settled first: protected, drawn for the light panel. An icon change still on its way
        // from the start would otherwise be taken for the answer to the switch below.
        QTRY_COMPARE_WITH_TIMEOUT(closestTrayImage(m_host->iconPixmap()).name,
                                  QStringLiteral("MenuBarIcon"), kWaitMs);
        QVERIFY(!closestTrayImage(m_host->iconPixmap()).darkPanel);
        QCOMPARE(m_host->itemProperty(QStringLiteral("IconName")).toString(),
                 MenuBarIcon{true}.symbolicIconName());

        const int newIcons = m_host->signalCount(QStringLiteral("NewIcon"));
        portal.setColorScheme(dark);
        QTRY_VERIFY2_WITH_TIMEOUT(closestTrayImage(m_host->iconPixmap()).darkPanel,
                                  qPrintable(appLog()), kWaitMs);
        // Hosts fetch the icon again on NewIcon; the signal may trail the property on the bus.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->signalCount(QStringLiteral("NewIcon")) > newIcons,
                                 kWaitMs);
        const TrayImage onDark = closestTrayImage(m_host->iconPixmap());
        QCOMPARE(onDark.name, QStringLiteral("MenuBarIcon"));
        QVERIFY2(onDark.difference < 0.02, qPrintable(QString::number(onDark.difference)));

        // Without a stated preference the application palette (light here) decides again.
        portal.setColorScheme(noPreference);
        QTRY_VERIFY_WITH_TIMEOUT(!closestTrayImage(m_host->iconPixmap()).darkPanel, kWaitMs);
    }

    // The panel restarts (a crash, a session reload): the item registers with the new one.
    void itemRegistersAgainWhenThePanelRestarts() {
        startHost();
        startApp();
        QTRY_VERIFY_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), kWaitMs);
        m_host.reset();
        QTest::qWait(scaledMs(std::chrono::seconds(3)));
        startHost();
        QTRY_VERIFY2_WITH_TIMEOUT(!m_host->registeredItems().isEmpty(), qPrintable(appLog()),
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_host->toolTipTitle(),
                                  QStringLiteral("Kindrel \u2014 Protected"), kWaitMs);
        QCOMPARE(closestTrayImage(m_host->iconPixmap()).name, QStringLiteral("MenuBarIcon"));
    }
};

KINDREL_TEST_MAIN(StatusNotifierTrayTest)
#include "test_status_notifier_tray.moc"
