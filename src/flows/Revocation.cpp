#include "flows/Revocation.h"

#include "flows/ServiceCoordinator.h"
#include "flows/Unpairing.h"
#include "foundation/InstallPoint.h"
#include "foundation/Log.h"
#include "foundation/TaskStarter.h"
#include "pairing/PairingService.h"
#include "platform/AlertPresenter.h"

#include <memory>

namespace kindrel {

namespace {

QCoro::Task<void> unpairAndTell(std::shared_ptr<ServiceCoordinator::ReconfigurationHold> hold) {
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
    co_await InstallPoint<AlertPresenter>::instance().present(removed);
}

} // namespace

void answerRevocation(QObject* context) {
    log::app.info(QStringLiteral("Received device_revoked event"));
    // A daemon that has just dropped the revoked configuration reports itself unconfigured
    // while the app is still paired; the daemon link would then hand it the revoked
    // credentials again (and later adopt that pairing back). Held off from now until the
    // app's own pairing is gone.
    auto hold = std::make_shared<ServiceCoordinator::ReconfigurationHold>();
    startTask(
        context, [hold] { return unpairAndTell(hold); },
        logFailure(log::app, QStringLiteral("Revocation")));
}

} // namespace kindrel
