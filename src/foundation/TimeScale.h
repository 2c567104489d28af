#pragma once

#include <chrono>

namespace kindrel {

// Test and demo seam: every named duration of the app passes through scaled(), which
// multiplies it by KINDREL_TIME_SCALE (default 1). A scale of 0.001 turns a 45-second
// safety timeout into 45 ms.
double timeScale();
// Overrides the factor read from the environment (tests); a value <= 0 restores it.
void setTimeScaleForTesting(double factor);

std::chrono::milliseconds scaled(std::chrono::milliseconds duration);

} // namespace kindrel
