#pragma once

#include "FamilyModel.h"
#include "RequestLog.h"
#include "ScriptedAnswers.h"
#include "SimOptions.h"

namespace kindrel::sim {

// Everything the simulator knows, owned by main() and shared by the two request handlers.
struct SimState {
    SimOptions options;
    FamilyModel family;
    ScriptedAnswers scripts;
    RequestLog log;

    // Back to the start-up state: the family rebuilt from the options (same demo code),
    // no scripted answers, an empty request log.
    void reset();
};

} // namespace kindrel::sim
