#pragma once

namespace kindrel {

// Turns SIGTERM and SIGINT (logout, shutdown, Ctrl-C) into an orderly QCoreApplication::quit()
// on the main thread, so the app's quit path runs instead of the process just vanishing.
void quitOnTerminationSignals();

} // namespace kindrel
