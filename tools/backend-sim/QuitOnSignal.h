#pragma once

namespace kindrel::sim {

// Makes SIGTERM and SIGINT end the application's event loop, so the simulator shuts down
// through its normal path (sockets closed, log file flushed) instead of dying mid-write.
// Call once, after the QCoreApplication exists.
void quitOnTerminationSignals();

} // namespace kindrel::sim
