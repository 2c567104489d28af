/*
 * Reads the pairing flag and the daemon's flags afresh at each call and leaves the wording to
 * statusText(), keeping no copy.
 */
#include "ui/StatusLine.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "ui/menu/MenuDisplay.h"

namespace kindrel {

QString currentStatusText() {
    const DaemonState& daemon = DaemonClient::shared().state();
    return statusText({PairingService::shared().isPaired(), daemon.isEnabled, daemon.isConfigured,
                       daemon.isTampered, daemon.isCaptivePortal});
}

} // namespace kindrel
