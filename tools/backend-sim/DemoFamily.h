#pragma once

#include "FamilyModel.h"
#include "SimOptions.h"

namespace kindrel::sim {

// The family the simulator starts with (and returns to on reset): empty, or with
// --demo-family a child and a parent, each with a profile, the child's pairing code from
// the options and the pre-registered devices on the child's profile.
FamilyModel buildFamily(const SimOptions& options);

} // namespace kindrel::sim
