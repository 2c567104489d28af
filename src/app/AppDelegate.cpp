#include "app/AppDelegate.h"

#include "daemon/DaemonClient.h"
#include "platform/Log.h"
#include "platform/LoginItem.h"
#include "platform/Signposts.h"

#include <QCoreApplication>

namespace kindrel {

namespace {
AppDelegate* g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() { return g_shared; }

void AppDelegate::applicationDidFinishLaunching() {
    const auto launch = Signposts::beginInterval(QStringLiteral("AppLaunch"));
    g_shared = this;
    log::app.info(QStringLiteral("Kindrel macOS app launched"));

    const auto loginItem = Signposts::beginInterval(QStringLiteral("LoginItemRegister"));
    // A failed registration is dropped on purpose: the app works without starting at login.
    LoginItem::registerApplication(QCoreApplication::applicationFilePath());
    Signposts::endInterval(loginItem);

    DaemonClient::shared().connect();

    Signposts::endInterval(launch);
}

void AppDelegate::applicationWillTerminate() {
    log::app.info(QStringLiteral("Kindrel macOS app terminating"));
}

} // namespace kindrel
