/*
 * Starts both simulators before touching the environment, so a failed start leaves the app's
 * configuration as it was; the reload comes last because it has to see both variables.
 */
#include "support/StartSimulators.h"

#include "foundation/AppConfig.h"

namespace kindrel::test {

bool startSimulators(DaemonSimProcess& daemon, int transitionDelayMs, BackendSimProcess& backend,
                     qint64 deviceId, const QString& deviceToken) {
    if (!daemon.start(
            {QStringLiteral("--transition-delay-ms"), QString::number(transitionDelayMs)}))
        return false;
    // Device 7 with token abc is passed as "7:abc".
    if (!backend.start(
            {QStringLiteral("--device"), QStringLiteral("%1:%2").arg(deviceId).arg(deviceToken)}))
        return false;
    qputenv("KINDREL_DAEMON_SOCKET", daemon.socketPath().toUtf8());
    qputenv("KINDREL_BACKEND_URL", backend.baseUrl().toUtf8());
    AppConfig::reload();
    return true;
}

} // namespace kindrel::test
