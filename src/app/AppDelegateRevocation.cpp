// The delegate's answer to "deviceRevoked": unpair on every side, then tell the user.
#include "app/AppDelegate.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/TaskStarter.h"
#include "session/Unpairing.h"

namespace kindrel {

void AppDelegate::handleDeviceRevoked() {
    log::app.info(QStringLiteral("Received device_revoked event"));
    startTask(
        this, [this] { return runRevocation(); },
        logFailure(log::app, QStringLiteral("Revocation")));
}

QCoro::Task<void> AppDelegate::runRevocation() {
    if (!PairingService::shared().isPaired()) {
        log::app.info(QStringLiteral("Ignoring stale device_revoked event (not paired)"));
        co_return;
    }
    log::app.error(QStringLiteral("Device was revoked server-side"));
    // A daemon that has just dropped the revoked configuration reports itself unconfigured
    // while the app is still paired; the daemon link would then hand it the revoked
    // credentials again (and later adopt that pairing back). Hold that off until the app's
    // own pairing is gone.
    DaemonClient& daemon = DaemonClient::shared();
    daemon.setPairingInProgress(true);
    co_await unpairRevokedDevice();
    daemon.setPairingInProgress(false);
    Alert removed;
    removed.style = AlertStyle::Warning;
    removed.messageText = QStringLiteral("Device Removed");
    removed.informativeText = QStringLiteral(
        "This device was removed from your Kindrel family. Protection has been disabled.");
    removed.buttons = {QStringLiteral("OK")};
    co_await AlertPresenter::shared().present(removed);
}

} // namespace kindrel
