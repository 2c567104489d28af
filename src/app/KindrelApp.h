#pragma once

#include "app/AppDelegate.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/FileDialogSavePanel.h"
#include "platform/LogindSleepWakeMonitor.h"
#include "platform/MessageBoxAlertPresenter.h"
#include "platform/UnsupportedPushRegistration.h"
#include "ui/menu/MenuWindow.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kindrel {

class DaemonClient;
class InstanceChannel;
class PairingService;
class TrayHostWatcher;
class TrayIcon;

// The composition root: this platform's implementations of the seams to the operating
// system, the process-wide services, the tray icon with its menu window, the application
// delegate and the per-user instance channel. The menu window is made when it is
// first opened, not at start-up: an app that idles in the tray holds no window.
class KindrelApp : public QObject {
    Q_OBJECT
public:
    KindrelApp();
    ~KindrelApp() override;

    // Serves the instance channel; the caller holds the InstanceLock. False when the channel
    // cannot be opened.
    bool claimInstance();
    // Runs the launch sequence once the event loop is running.
    void launch();

    // Answers one request of a second invocation ("activate", "status", "show <window>").
    QByteArray answerInstanceRequest(const QString& request);

    // The menu window, made on the first call.
    MenuWindow* menuWindow();

private:
    void moveToTray();
    void fallBackToWindow();
    void showMenuWindow();
    // Quitting and opening the pairing window from outside the menu window: for a member whose
    // type asks for confirmation, the menu window opens with its question instead.
    void quit();
    void showPairingWindow();
    // Without a tray the menu window is the way back to everything: when the last window it
    // could have opened closes, the menu window comes back.
    void returnToMenuWindow();
    bool menuWindowIsVisible() const;

    // Handed to their users, or put in their install points, for as long as the app lives.
    LogindSleepWakeMonitor m_sleepWakeMonitor;
    UnsupportedPushRegistration m_pushRegistration;
    MessageBoxAlertPresenter m_alertPresenter;
    FileDialogSavePanel m_savePanel;
    DesktopUrlOpener m_urlOpener;

    AppDelegate m_appDelegate;
    DaemonClient& m_daemonClient;
    PairingService& m_pairingService;
    TrayIcon* m_trayIcon;
    TrayHostWatcher* m_trayHosts;
    QPointer<MenuWindow> m_menuWindow;
    InstanceChannel* m_instanceChannel;
    QTimer m_trayWait;
    bool m_hasTray = false;
    // The menu window stands in for a tray that never appeared.
    bool m_isWindowed = false;
};

} // namespace kindrel
