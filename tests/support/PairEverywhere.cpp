#include "support/PairEverywhere.h"

#include "daemon/DaemonClient.h"
#include "support/DaemonClientHarness.h"
#include "support/TestTimeouts.h"

#include <QTest>

namespace kindrel::test {

bool pairEverywhere(DaemonSimProcess& daemon, const SimulatedPairing& pairing) {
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
