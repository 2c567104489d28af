#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kindrel {

class SettingsWindow;

// Turns the application's life events into service calls: the launch sequence, quitting,
// the push token and payloads, sleep and wake, and device revocation. Every callback runs on
// the main thread, starts its task and returns without waiting for it.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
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

    // System and app notifications observed from launch on.
    void handleWillSleep();
    void handleDidWake();
    void handleDeviceRevoked();

    // Creates the settings window, or brings it forward, and activates the app. The window is
    // made once and kept after it is closed, with its view state, to be shown again as it was.
    void showSettingsWindow();
    // The settings window once created, else null.
    SettingsWindow* settingsWindow() const;

private:
    void observePlatformNotifications();

    QCoro::Task<void> flushDnsAfterConfigChange();
    QCoro::Task<void> sayGoodbyeBeforeSleep();
    QCoro::Task<void> catchUpAfterWake();
    QCoro::Task<void> runRevocation();

    QPointer<SettingsWindow> m_settingsWindow;
};

} // namespace kindrel
