// The built app in a real X session: an Xvfb display with trayer, an XEmbed system tray as
// found on lightweight desktops. The icon must embed in the tray, a click on it must open the
// menu window beside it, and its context menu must quit the app. Driven with xdotool like a
// user's mouse and keyboard. Skipped only where no X server can be started. Each function
// starts the panel and the app it needs and ends them, so the functions run in any order.
#include "support/FakeAppearancePortal.h"
#include "support/GlyphContrast.h"
#include "support/PrivateBus.h"
#include "support/ProcessRunner.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"
#include "ui/menu/MenuWindow.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QLocalSocket>
#include <QRect>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace kindrel::test;

namespace {

constexpr int kPanelHeight = 24;
// WCAG's least contrast for graphics that must be recognised.
constexpr double kLegibleContrast = 3.0;

} // namespace

class RealTrayTest : public QObject {
    Q_OBJECT
private:
    XvfbDisplay m_x;
    std::unique_ptr<ChildProcess> m_trayer;
    std::unique_ptr<ChildProcess> m_app;

    QProcessEnvironment xEnvironment() const {
        QProcessEnvironment env = m_x.environment();
        // No session bus: Qt uses the XEmbed tray of the X display.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // Unpaired and without a daemon: the "off" glyph.
    QProcessEnvironment appEnvironment() const {
        QProcessEnvironment env = xEnvironment();
        env.insert(QStringLiteral("KINDREL_NO_AUTOSTART"), QStringLiteral("1"));
        env.insert(QStringLiteral("KINDREL_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"),
                   TestEnvironment::current().path(QStringLiteral("no-daemon.sock")));
        return env;
    }

    FinishedProcess xdotool(const QStringList& arguments) const { return m_x.xdotool(arguments); }

    QList<XWindow> appWindows() const { return m_x.visibleWindows(QStringLiteral("Kindrel")); }

    std::optional<XWindow> waitForAppWindow(const std::function<bool(const XWindow&)>& matches) {
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            for (const XWindow& window : appWindows())
                if (matches(window))
                    return window;
            QTest::qWait(100);
        }
        return std::nullopt;
    }

    void startApp(const QProcessEnvironment& environment) {
        m_app = std::make_unique<ChildProcess>(builtProgram("KINDREL_APP_BINARY"), QStringList{},
                                               environment);
        QVERIFY(m_app->isRunning());
    }

    static bool isMenuWindow(const XWindow& window) {
        return window.geometry.width() == MenuWindow::kWidth;
    }

    // Keys typed go to the window with the keyboard focus: the test types only once the window
    // it means has it, never while the window is still on its way.
    bool hasKeyboardFocus(const XWindow& window) const {
        return xdotool({QStringLiteral("getwindowfocus")}).standardOutput.trimmed() == window.id;
    }

    // A click in the middle of the icon with that mouse button.
    bool clickIcon(const XWindow& icon, int button) const {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon.id,
                        QString::number(icon.geometry.width() / 2),
                        QString::number(icon.geometry.height() / 2), QStringLiteral("click"),
                        QString::number(button)})
                   .exitCode == 0;
    }

    // The tray icon: the app's window embedded in the panel at the top of the screen.
    std::optional<XWindow> trayIcon() {
        return waitForAppWindow([](const XWindow& window) {
            return window.geometry.bottom() < kPanelHeight + 1 &&
                   window.geometry.width() <= kPanelHeight;
        });
    }

    bool isEmbedded(const QString& windowId) const {
        const FinishedProcess tree =
            runToEnd(QStringLiteral("xwininfo"),
                     {QStringLiteral("-tree"), QStringLiteral("-id"), windowId}, xEnvironment());
        static const QRegularExpression ids(
            QStringLiteral("Root window id: (0x[0-9a-f]+).*Parent window id: (0x[0-9a-f]+)"),
            QRegularExpression::DotMatchesEverythingOption);
        const auto match = ids.match(tree.standardOutput);
        return match.hasMatch() && match.captured(1) != match.captured(2);
    }

    // trayer: a panel at the top of the screen holding the XEmbed tray; as wide as its icons,
    // or across the screen in an opaque colour of its own.
    void startPanel(std::optional<QColor> tint = std::nullopt) {
        QStringList arguments{QStringLiteral("--edge"),   QStringLiteral("top"),
                              QStringLiteral("--align"),  QStringLiteral("right"),
                              QStringLiteral("--height"), QString::number(kPanelHeight)};
        if (tint)
            arguments << QStringLiteral("--widthtype") << QStringLiteral("percent")
                      << QStringLiteral("--width") << QStringLiteral("100")
                      << QStringLiteral("--transparent") << QStringLiteral("true")
                      << QStringLiteral("--alpha") << QStringLiteral("0")
                      << QStringLiteral("--tint") << QStringLiteral("0x") + tint->name().mid(1);
        else
            arguments << QStringLiteral("--widthtype") << QStringLiteral("request");
        m_trayer =
            std::make_unique<ChildProcess>(QStringLiteral("trayer"), arguments, xEnvironment());
        QVERIFY2(m_trayer->isRunning(), "trayer (scripts/install-deps) must run");
        QTRY_VERIFY2_WITH_TIMEOUT(
            !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("^panel$")})
                 .standardOutput.isEmpty(),
            qPrintable(QStringLiteral("no trayer panel; trayer %1, its output: %2 %3")
                           .arg(m_trayer->isRunning() ? QStringLiteral("running")
                                                      : QStringLiteral("ended"),
                                m_trayer->standardOutput(), m_trayer->standardError())),
            kWaitMs);
    }

private slots:
    void initTestCase() {
        const QString failure = m_x.start(kDesktopScreen);
        if (!failure.isEmpty())
            QSKIP(qPrintable(QStringLiteral("Xvfb cannot start here: %1").arg(failure)));
    }

    void cleanup() {
        m_app.reset();
        m_trayer.reset();
    }

    // The panel and the app connect while xdotool queries come and go. A client that is still
    // in its connection set-up when the last other client leaves keeps its connection.
    void aClientStillConnectingSurvivesTheLastClientLeaving() {
        XvfbDisplay x;
        const QString failure = x.start(QSize(320, 240));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The abstract socket, which xdotool's connection queues behind.
        QLocalSocket connecting;
        connecting.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        connecting.connectToServer(QStringLiteral("/tmp/.X11-unix/X") + x.name().mid(1));
        QVERIFY(connecting.waitForConnected(kWaitMs));
        QCOMPARE(x.xdotool({QStringLiteral("getmouselocation")}).exitCode, 0);
        // A second query is served only after the server has dealt with the first one leaving.
        x.xdotool({QStringLiteral("getmouselocation")});

        // Set-up request: little-endian, protocol 11.0, no authorisation.
        connecting.write(QByteArray("l\0\x0b\0\0\0\0\0\0\0\0\0", 12));
        QVERIFY2(connecting.waitForReadyRead(kWaitMs), "the X server dropped the connection");
        QCOMPARE(connecting.read(1), QByteArray(1, '\x01')); // Success
    }

    void clickOnTheIconOpensTheMenuWindowBesideIt() {
        startPanel();
        startApp(appEnvironment());
        const auto icon = trayIcon();
        QVERIFY2(icon, qPrintable(m_app->standardError()));
        for (const XWindow& window : appWindows())
            QVERIFY2(window.geometry.width() != MenuWindow::kWidth,
                     "menu window open before the click");

        QVERIFY(clickIcon(*icon, 1));
        const auto menu = waitForAppWindow(isMenuWindow);
        QVERIFY2(menu, "no menu window after the click");
        // Below the panel, on the screen, and reaching over to the icon it opened from.
        QVERIFY(QRect(QPoint(0, 0), kDesktopScreen).contains(menu->geometry));
        QVERIFY(menu->geometry.top() >= icon->geometry.bottom());
        QVERIFY(menu->geometry.left() <= icon->geometry.center().x());
        QVERIFY(menu->geometry.right() >= icon->geometry.left());
    }

    void escapeClosesItAndShowMenuBringsItBack() {
        startPanel();
        startApp(appEnvironment());
        const auto icon = trayIcon();
        QVERIFY(icon);
        QVERIFY(clickIcon(*icon, 1));
        const auto menu = waitForAppWindow(isMenuWindow);
        QVERIFY(menu);
        QTRY_VERIFY_WITH_TIMEOUT(hasKeyboardFocus(*menu), kWaitMs);
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}).exitCode, 0);
        const auto menuWindowClosed = [&] {
            const QList<XWindow> windows = appWindows();
            return std::none_of(windows.cbegin(), windows.cend(), isMenuWindow);
        };
        QTRY_VERIFY_WITH_TIMEOUT(menuWindowClosed(), kWaitMs);

        const FinishedProcess show =
            runToEnd(builtProgram("KINDREL_APP_BINARY"),
                     {QStringLiteral("--show"), QStringLiteral("menu")}, xEnvironment());
        QVERIFY2(show.exitCode == 0, qPrintable(show.standardError));
        QVERIFY(waitForAppWindow(isMenuWindow));
    }

    // The panel restarts: the icon embeds in the new one (a window of the panel's, not the
    // screen's root window, is its parent again).
    void iconReturnsWhenThePanelRestarts() {
        startPanel();
        startApp(appEnvironment());
        const auto icon = trayIcon();
        QVERIFY(icon);
        QVERIFY(isEmbedded(icon->id));
        m_trayer.reset();
        startPanel();
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const auto returned = trayIcon();
                return returned && isEmbedded(returned->id);
            }(),
            qPrintable(m_app->standardError()), kWaitMs);
    }

    void contextMenuQuitsTheApp() {
        startPanel();
        startApp(appEnvironment());
        const auto icon = trayIcon();
        QVERIFY(icon);
        QVERIFY(clickIcon(*icon, 3));
        // Keys are typed only once the context menu is on the screen: a window of the app's
        // that is neither the icon nor the menu window (the icon's own windows are no taller
        // than the panel). From then on the menu takes every key the app gets, by its keyboard
        // grab or from the icon under the pointer. Its last entry is "Quit Kindrel".
        QVERIFY2(waitForAppWindow([&](const XWindow& window) {
                     return window.id != icon->id && !isMenuWindow(window) &&
                            window.geometry.height() > kPanelHeight;
                 }),
                 "no context menu after the right click");
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")})
                     .exitCode,
                 0);
        QVERIFY2(m_app->process().waitForFinished(kWaitMs), "the app did not quit");
        QCOMPARE(m_app->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->process().exitCode(), 0);
        QVERIFY(m_app->standardError().contains(
            QStringLiteral("info App: Kindrel macOS app terminating")));
    }

    // Measured from a screenshot of the panel: the glyph stands out from
    // trayer's dark and light tints by at least 3:1, whether the desktop is light or dark.
    void glyphStandsOutOnThePanel_data() {
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<uint>("colorScheme");
        enum : uint { dark = 1, light = 2 };
        QTest::newRow("dark tint, light desktop") << QColor(0x20, 0x24, 0x2b) << uint(light);
        QTest::newRow("dark tint, dark desktop") << QColor(0x20, 0x24, 0x2b) << uint(dark);
        QTest::newRow("light tint, light desktop") << QColor(0xe5, 0xe9, 0xf0) << uint(light);
        QTest::newRow("light tint, dark desktop") << QColor(0xe5, 0xe9, 0xf0) << uint(dark);
    }
    void glyphStandsOutOnThePanel() {
        QFETCH(QColor, tint);
        QFETCH(uint, colorScheme);
        // A bus with the desktop's colour scheme on it but no StatusNotifierItem watcher: the
        // icon goes to the XEmbed tray.
        PrivateBus bus;
        FakeAppearancePortal portal(bus, QStringLiteral("portal"), colorScheme);
        QVERIFY(portal.isServing());
        startPanel(tint);
        QProcessEnvironment environment = appEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        startApp(environment);
        const auto icon = trayIcon();
        QVERIFY2(icon, qPrintable(m_app->standardError()));

        const QString file = TestEnvironment::current().path(QStringLiteral("panel.png"));
        const auto measure = [&] {
            QFile::remove(file);
            runToEnd(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), file}, xEnvironment());
            // The bare panel left of the icons.
            return measureGlyphContrast(QImage(file), icon->geometry,
                                        QRect(0, 0, icon->geometry.left() / 2, kPanelHeight));
        };
        // The icon draws itself once it is embedded. Each look takes a screenshot: the wait is
        // counted in time, not in looks.
        GlyphContrast measured;
        for (QDeadlineTimer deadline(kWaitMs); !deadline.hasExpired(); QTest::qWait(100))
            if ((measured = measure()).contrast >= kLegibleContrast)
                break;
        QVERIFY2(measured.contrast >= kLegibleContrast, qPrintable(measured.describe()));
        QVERIFY2(contrastRatio(measured.background, tint.rgb()) < 1.1,
                 qPrintable(measured.describe()));
    }
};

KINDREL_TEST_MAIN(RealTrayTest)
#include "test_real_tray.moc"
