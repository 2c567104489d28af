#pragma once

#include "support/BackendSimProcess.h"

namespace kindrel::test {

// Where a pairing case starts: the shared reporting services stopped, the stores cleared and
// read again, and the backend simulator back at its start state. False when the simulator
// does not reset.
bool startUnpaired(BackendSimProcess& backend);

} // namespace kindrel::test
