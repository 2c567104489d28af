#pragma once

#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"

#include <QString>

namespace kindrel::test {

// Starts the daemon simulator, its timed events this far apart, and the backend simulator,
// which knows the device as registered with this token; then points the app's configuration
// at both. Runs before the services' first use, so that all of them talk to the simulators.
bool startSimulators(DaemonSimProcess& daemon, int transitionDelayMs, BackendSimProcess& backend,
                     qint64 deviceId, const QString& deviceToken);

} // namespace kindrel::test
