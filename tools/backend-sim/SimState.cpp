/*
 * Restores the start-up state, leaving the options as they were parsed.
 */
#include "SimState.h"

#include "DemoFamily.h"

namespace kindrel::sim {

void SimState::reset() {
    family = buildFamily(options);
    scripts.clear();
    log.clear();
    heldReplies.open();
}

} // namespace kindrel::sim
