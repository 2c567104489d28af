#pragma once

#include "FamilyModel.h"
#include "RequestLog.h"
#include "ScriptedAnswers.h"
#include "SimOptions.h"

#include "ReplyGate.h"

namespace kindrel::sim {

// Everything the simulator knows, owned by main() and shared by the two request handlers.
struct SimState {
    SimOptions options;
    FamilyModel family;
    ScriptedAnswers scripts;
    RequestLog log;
    // Where the answers of scripts with "hold" wait for POST /_sim/release.
    ReplyGate heldReplies;

    // Back to the start-up state: the family rebuilt from the options (same demo code),
    // no scripted answers, an empty request log; held answers are sent.
    void reset();
};

} // namespace kindrel::sim
