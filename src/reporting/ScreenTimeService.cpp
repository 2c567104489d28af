#include "reporting/ScreenTimeService.h"

#include "pairing/PairingService.h"
#include "platform/Log.h"

namespace kindrel {

ScreenTimeService& ScreenTimeService::shared() {
    static ScreenTimeService* instance = new ScreenTimeService; // lives as long as the process
    return *instance;
}

void ScreenTimeService::startPolling() {
    if (!PairingService::shared().isPaired()) {
        log::screenTime.info(QStringLiteral("Not paired, skipping screen time polling"));
        return;
    }
    // The status request is not built yet: a paired Mac polls nothing so far.
}

} // namespace kindrel
