/*
 * Puts shared state back in a fixed order: both reporting services stop before the stores are
 * cleared, pairing is read after that, and only status 200 counts as success.
 */
#include "support/StartUnpaired.h"

#include "pairing/PairingService.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"
#include "support/TestEnvironment.h"

namespace kindrel::test {

bool startUnpaired(BackendSimProcess& backend) {
    AppHeartbeatService::shared().stop();
    ScreenTimeService::shared().stopPolling();
    resetStores();
    PairingService::shared().readStoredPairing();
    return backend.control(QStringLiteral("reset"), nlohmann::json::object()).status == 200;
}

} // namespace kindrel::test
