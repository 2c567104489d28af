/*
 * Ties the tray icon, the menu window, the application delegate, the daemon client and the
 * instance channel together and decides how the menu window appears. The constructor installs the
 * platform objects and connects the signals; claimInstance() then opens the channel, and launch()
 * queues the delegate's launch sequence and starts looking for a tray. Two flags steer the rest:
 * m_hasTray is set once a tray host is found, and m_isWindowed is set while the menu window stands
 * in for a missing tray.
 */
#include "app/KindrelApp.h"

#include "app/InstanceChannel.h"
#include "app/InstanceRequest.h"
#include "app/StatusReport.h"
#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/InstallPoint.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/TrayHostWatcher.h"
#include "ui/TrayIcon.h"
#include "ui/menu/MenuBarView.h"
#include "ui/menu/MenuWindow.h"

#include <QApplication>
#include <QCursor>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace kindrel {

namespace {
// The tray host may start after the app at login: wait for it this long before showing the
// menu window as an ordinary window. The icon still moves to a tray that turns up later.
constexpr std::chrono::seconds kTrayWait{30};

// Compact JSON has no line breaks, and one inside a string is escaped, so the answer stays on the
// single line the channel's protocol needs. The channel adds the line feed.
QByteArray jsonLine(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorAnswer(const QString& message) {
    return jsonLine(QJsonObject{{QStringLiteral("error"), message}});
}
} // namespace

KindrelApp::KindrelApp()
    : m_appDelegate(m_sleepWakeMonitor)
    , m_daemonClient(DaemonClient::shared())
    , m_pairingService(PairingService::shared())
    , m_trayIcon(new TrayIcon(this))
    , m_trayHosts(new TrayHostWatcher(QDBusConnection::sessionBus(), this))
    , m_instanceChannel(new InstanceChannel(
          [this](const QString& request) { return answerInstanceRequest(request); }, this)) {
    // Has to be in place before the delegate's launch sequence runs, which fetches
    // PushRegistration from its install point.
    InstallPoint<PushRegistration>::install(&m_pushRegistration);
    InstallPoint<AlertPresenter>::install(&m_alertPresenter);
    InstallPoint<SavePanel>::install(&m_savePanel);
    InstallPoint<UrlOpener>::install(&m_urlOpener);
    ServiceCoordinator::install();
    QApplication::setQuitOnLastWindowClosed(
        m_appDelegate.applicationShouldTerminateAfterLastWindowClosed());
    connect(m_trayIcon, &TrayIcon::menuWindowRequested, this,
            [this](QPoint anchor) { menuWindow()->popUpNear(anchor); });
    connect(m_trayIcon, &TrayIcon::settingsRequested, &m_appDelegate,
            &AppDelegate::showSettingsWindow);
    connect(m_trayIcon, &TrayIcon::quitRequested, this, &KindrelApp::quit);
    connect(&m_appDelegate, &AppDelegate::allWindowsClosed, this,
            &KindrelApp::returnToMenuWindow);
    // Connected ahead of DaemonClient::stop: slots run in the order they were connected, so the
    // cache timestamp is refreshed before the daemon client is stopped.
    connect(qApp, &QCoreApplication::aboutToQuit, &m_appDelegate,
            &AppDelegate::applicationWillTerminate);
    // Nothing of the daemon link may outlive the event loop: the application object waits for
    // the thread pool when it is destroyed, and the reader thread would run on into exit.
    connect(qApp, &QCoreApplication::aboutToQuit, &m_daemonClient, &DaemonClient::stop);

    connect(m_trayHosts, &TrayHostWatcher::hostFound, this, &KindrelApp::moveToTray);
    m_trayWait.setSingleShot(true);
    m_trayWait.setInterval(scaled(kTrayWait));
    connect(&m_trayWait, &QTimer::timeout, this, &KindrelApp::fallBackToWindow);
}

KindrelApp::~KindrelApp() {
    // Goes first, while the install points still hold their objects. Those are cleared next,
    // before the members they point to are destroyed.
    delete m_menuWindow;
    InstallPoint<UrlOpener>::install(nullptr);
    InstallPoint<SavePanel>::install(nullptr);
    InstallPoint<AlertPresenter>::install(nullptr);
    InstallPoint<PushRegistration>::install(nullptr);
}

// Made on first use and then kept; it has no parent, so the destructor deletes it.
MenuWindow* KindrelApp::menuWindow() {
    if (!m_menuWindow)
        m_menuWindow = new MenuWindow;
    return m_menuWindow;
}

bool KindrelApp::menuWindowIsVisible() const {
    return m_menuWindow && m_menuWindow->isVisible();
}

bool KindrelApp::claimInstance() {
    return m_instanceChannel->listen();
}

void KindrelApp::launch() {
    // Runs from the event loop, not inside this call.
    QTimer::singleShot(0, &m_appDelegate, &AppDelegate::applicationDidFinishLaunching);
    // Started before the watcher: should a host be reported during start(), moveToTray() finds the
    // timer running and stops it. The other way round, the fallback window would still appear when
    // the wait ran out.
    m_trayWait.start();
    m_trayHosts->start();
}

// Runs for each host reported. Only the first one hides the menu window; later m_hasTray is
// already set, so a menu that is open stays open.
void KindrelApp::moveToTray() {
    m_trayWait.stop();
    m_trayIcon->show();
    // The window shown for want of a tray gives way to the icon.
    if (!m_hasTray && menuWindowIsVisible())
        m_menuWindow->hide();
    m_hasTray = true;
    m_isWindowed = false;
}

// Leaves m_hasTray false, so a host found later still makes moveToTray() hide this window and end
// the windowed mode.
void KindrelApp::fallBackToWindow() {
    log::app.info(QStringLiteral("No system tray available; showing the menu window as a window"));
    m_isWindowed = true;
    menuWindow()->showAsWindow();
}

// In windowed mode there is no tray to open the menu from, and closing windows does not quit, so
// without this the program could run on with nothing on screen.
void KindrelApp::returnToMenuWindow() {
    if (m_isWindowed && !menuWindowIsVisible())
        menuWindow()->showAsWindow();
}

void KindrelApp::quit() {
    if (!MenuBarView::asksBeforeQuitting()) {
        QApplication::quit();
        return;
    }
    // The question is put in the menu window, so that has to be up first; this method then returns
    // without having quit.
    showMenuWindow();
    menuWindow()->view()->askToQuit();
}

// A "show pairing" request comes through here and not straight to the delegate, so a second
// invocation meets the same question before pairing again.
void KindrelApp::showPairingWindow() {
    if (!MenuBarView::asksBeforeRepairing()) {
        m_appDelegate.showPairingWindow();
        return;
    }
    showMenuWindow();
    menuWindow()->view()->askToRepair();
}

void KindrelApp::showMenuWindow() {
    if (m_hasTray)
        menuWindow()->popUpNear(QCursor::pos());
    else
        menuWindow()->showAsWindow();
}

// An "ok" says the request was acted on, not that the wanted window is open: "show pairing" also
// gets it when only the question has been put.
QByteArray KindrelApp::answerInstanceRequest(const QString& line) {
    const InstanceRequest request = parseInstanceRequest(line);
    using Kind = InstanceRequest::Kind;
    switch (request.kind) {
    case Kind::status:
        return jsonLine(statusReport());
    case Kind::activate:
    case Kind::showMenu:
        showMenuWindow();
        return jsonLine(QJsonObject{{QStringLiteral("ok"), true}});
    case Kind::showPairing:
        showPairingWindow();
        return jsonLine(QJsonObject{{QStringLiteral("ok"), true}});
    case Kind::showSettings:
        m_appDelegate.showSettingsWindow();
        return jsonLine(QJsonObject{{QStringLiteral("ok"), true}});
    case Kind::showOther:
        return errorAnswer(
            QStringLiteral("the %1 window is not available in this version").arg(request.window));
    case Kind::unknown:
        break;
    }
    return errorAnswer(QStringLiteral("unknown request"));
}

} // namespace kindrel
