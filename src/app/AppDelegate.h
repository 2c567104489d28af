#pragma once

#include "ui/WindowHost.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kindrel {

// Turns the application's life events into service calls: the launch sequence, quitting,
// the push token and payloads, sleep and wake, and device revocation. Every callback runs on
// the main thread, starts its task and returns without waiting for it. It is also the views'
// window host: it opens the pairing and settings windows.
class AppDelegate : public QObject, public WindowHost {
    Q_OBJECT
public:
    AppDelegate() = default;

    // Set by the launch sequence and kept for the life of the process; null until then.
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Closing a window never ends the program: it lives in the tray.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // The windows the delegate owns, opened or brought forward.
    void showPairingWindow() override {}
    void showSettingsWindow() override {}

    // Push registration callbacks.
    void didRegisterForRemoteNotifications(const QByteArray& tokenBytes);
    void didFailToRegisterForRemoteNotifications(const QString& errorDescription);
    void didReceiveRemoteNotification(const QVariantMap& payload);

    // System and app notifications observed from launch on.
    void handleWillSleep();
    void handleDidWake();
    void handleDeviceRevoked();

private:
    void observePlatformNotifications();

    QCoro::Task<void> flushDnsAfterConfigChange();
    QCoro::Task<void> sayGoodbyeBeforeSleep();
    QCoro::Task<void> catchUpAfterWake();
    QCoro::Task<void> runRevocation();
};

} // namespace kindrel
