#include "app/AppDelegate.h"

#include "daemon/DaemonClient.h"
#include "flows/Revocation.h"
#include "flows/SleepAndWake.h"
#include "foundation/AppConfig.h"
#include "foundation/InstallPoint.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Signposts.h"
#include "platform/LoginItem.h"
#include "platform/PushRegistration.h"
#include "platform/SleepWakeMonitor.h"

#include <QCoreApplication>

namespace kindrel {

namespace {
AppDelegate* g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() {
    return g_shared;
}

void AppDelegate::applicationDidFinishLaunching() {
    const auto launch = Signposts::beginInterval(QStringLiteral("AppLaunch"));
    g_shared = this;
    WindowHost::setShared(this);
    log::app.info(QStringLiteral("Kindrel macOS app launched"));

    const auto loginItem = Signposts::beginInterval(QStringLiteral("LoginItemRegister"));
    // A failed registration is dropped on purpose: the app works without starting at login.
    // A demo build (KINDREL_NO_AUTOSTART=1) leaves the user's login items alone.
    // A removal by the user is said once, the first launch that finds it.
    if (AppConfig::current().registerLoginItem &&
        LoginItem::registerApplication(QCoreApplication::applicationFilePath()) ==
            LoginItem::Result::removedByUser)
        log::app.info(QStringLiteral(
            "Login item removed by the user; it stays removed and is not registered again"));
    Signposts::endInterval(loginItem);

    DaemonClient::shared().connect();

    PushRegistration& push = InstallPoint<PushRegistration>::instance();
    connect(&push, &PushRegistration::didRegister, this,
            &AppDelegate::didRegisterForRemoteNotifications);
    connect(&push, &PushRegistration::didFailToRegister, this,
            &AppDelegate::didFailToRegisterForRemoteNotifications);
    connect(&push, &PushRegistration::didReceive, this, &AppDelegate::didReceiveRemoteNotification);
    // Without a push service a registration could only fail, at every start: no fault of
    // anyone's, so it is said once, as a fact, and not attempted.
    if (push.hasPushTransport())
        push.registerForRemoteNotifications();
    else
        log::app.info(QStringLiteral("Push notifications are not available on this platform"));

    observePlatformNotifications();

    Signposts::endInterval(launch);
}

void AppDelegate::observePlatformNotifications() {
    connect(&NotificationCenter::shared(), &NotificationCenter::deviceRevoked, this,
            [this] { answerRevocation(this); });
    connect(&m_sleepWake, &SleepWakeMonitor::willSleep, this,
            [this] { sayGoodbyeBeforeSleep(this, m_sleepWake); });
    connect(&m_sleepWake, &SleepWakeMonitor::didWake, this, [this] { catchUpAfterWake(this); });
    m_sleepWake.start();
}

void AppDelegate::applicationWillTerminate() {
    log::app.info(QStringLiteral("Kindrel macOS app terminating"));
    // The cached daemon state's one-hour restore window counts from now.
    DaemonClient::shared().refreshCacheTimestamp();
}

} // namespace kindrel
