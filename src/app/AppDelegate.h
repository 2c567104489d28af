#pragma once

#include "ui/kit/WindowHost.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kindrel {

class PairingWindowView;
class SettingsWindow;
class SleepWakeMonitor;

// Turns the application's life events into service calls: the launch sequence, quitting,
// the push token and payloads, sleep and wake, and device revocation. Every callback runs on
// the main thread, starts its task and returns without waiting for it. It is also the views'
// window host: it opens the pairing and settings windows.
class AppDelegate : public QObject, public WindowHost {
    Q_OBJECT
public:
    // `sleepWake` tells of the machine's sleep and wake; not owned, it must outlive the
    // delegate.
    explicit AppDelegate(SleepWakeMonitor& sleepWake);
    ~AppDelegate() override;

    // Set by the launch sequence and kept for the life of the process; null until then.
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Closing a window never ends the program: it lives in the tray.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // Push registration callbacks.
    void didRegisterForRemoteNotifications(const QByteArray& tokenBytes);
    void didFailToRegisterForRemoteNotifications(const QString& errorDescription);
    void didReceiveRemoteNotification(const QVariantMap& payload);

    // Creates the pairing window, or brings the open one forward, and activates the app. Only
    // one exists at a time; each new one starts on the code page with a new view model.
    void showPairingWindow() override;
    // A window is closing. The pairing window is then forgotten (and deleted once its events
    // are done), so the next showPairingWindow() starts afresh; the settings window is kept.
    void windowWillClose(QWidget* window);
    // The pairing window while it exists, else null.
    PairingWindowView* pairingWindow() const;
    // Creates the settings window, or brings it forward, and activates the app. The window is
    // made once and kept after it is closed, with its view state, to be shown again as it was.
    void showSettingsWindow() override;
    // The settings window once created, else null.
    SettingsWindow* settingsWindow() const;

signals:
    // The pairing or settings window closed and neither of them is open any more.
    void allWindowsClosed();

private:
    void observePlatformNotifications();

    QCoro::Task<void> flushDnsAfterConfigChange();

    SleepWakeMonitor& m_sleepWake;
    QPointer<PairingWindowView> m_pairingWindow;
    QPointer<SettingsWindow> m_settingsWindow;
};

} // namespace kindrel
