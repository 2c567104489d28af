#include "support/PairEverywhere.h"

#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "support/DaemonClientHarness.h"
#include "support/TestTimeouts.h"

#include <QTest>

namespace kindrel::test {

bool pairEverywhere(DaemonSimProcess& daemon, const SimulatedPairing& pairing) {
    // A transition an earlier case started (the disable of a revocation) would otherwise end
    // after the pairing below and change the daemon's state under the case.
    if (!daemon.waitUntilSettled())
        return false;
    // Statuses the daemon sent before this pairing may still be on their way: taken once this
    // computer is paired, they would look like a daemon that lost its pairing, to be configured
    // again. They all come before the status that shows the pairing, which the wait below takes.
    const ServiceCoordinator::ReconfigurationHold hold;
    if (!daemon.setFields({{"state", "enabled"},
                           {"config_code", pairing.configCode.toStdString()},
                           {"profile_name", pairing.profileName.toStdString()},
                           {"member_type", pairing.memberType.toStdString()}}))
        return false;
    storePairing(pairing.configCode, pairing.deviceToken, pairing.deviceId);
    const DaemonClient& client = DaemonClient::shared();
    return QTest::qWaitFor(
        [&] {
            return client.state().isConfigured &&
                   client.state().configCode == std::optional<QString>(pairing.configCode);
        },
        kWaitMs);
}

} // namespace kindrel::test
