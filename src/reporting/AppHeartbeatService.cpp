#include "reporting/AppHeartbeatService.h"

#include "pairing/PairingService.h"
#include "platform/Log.h"

namespace kindrel {

AppHeartbeatService& AppHeartbeatService::shared() {
    static AppHeartbeatService* instance = new AppHeartbeatService; // lives as long as the process
    return *instance;
}

void AppHeartbeatService::start() {
    if (!PairingService::shared().isPaired()) {
        log::appHeartbeat.info(QStringLiteral("Not paired, skipping app heartbeat"));
        return;
    }
    // The beat itself is not built yet: a paired Mac sends nothing so far.
}

} // namespace kindrel
