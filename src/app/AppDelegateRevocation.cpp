// The delegate's answer to "deviceRevoked": unpair on every side, then tell the user.
#include "app/AppDelegate.h"

#include "app/ServiceCoordinator.h"
#include "pairing/PairingService.h"
#include "platform/AlertPresenter.h"
#include "foundation/Log.h"
#include "foundation/TaskStarter.h"
#include "session/Unpairing.h"

#include <memory>

namespace kindrel {

void AppDelegate::handleDeviceRevoked() {
    log::app.info(QStringLiteral("Received device_revoked event"));
    // A daemon that has just dropped the revoked configuration reports itself unconfigured
    // while the app is still paired; the daemon link would then hand it the revoked
    // credentials again (and later adopt that pairing back). Held off from now, before the
    // daemon's next status can arrive, until the app's own pairing is gone.
    auto hold = std::make_shared<ServiceCoordinator::ReconfigurationHold>();
    startTask(
        this, [this, hold] { return runRevocation(hold); },
        logFailure(log::app, QStringLiteral("Revocation")));
}

QCoro::Task<void>
AppDelegate::runRevocation(std::shared_ptr<ServiceCoordinator::ReconfigurationHold> hold) {
    if (!PairingService::shared().isPaired()) {
        log::app.info(QStringLiteral("Ignoring stale device_revoked event (not paired)"));
        hold->release();
        co_return;
    }
    log::app.error(QStringLiteral("Device was revoked server-side"));
    co_await unpairRevokedDevice();
    hold->release();
    Alert removed;
    removed.style = AlertStyle::Warning;
    removed.messageText = QStringLiteral("Device Removed");
    removed.informativeText = QStringLiteral(
        "This device was removed from your Kindrel family. Protection has been disabled.");
    removed.buttons = {QStringLiteral("OK")};
    co_await AlertPresenter::shared().present(removed);
}

} // namespace kindrel
