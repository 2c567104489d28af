/*
 * Scales durations by a test override when it is positive, else by the configured factor.
 */
#include "foundation/TimeScale.h"

#include "foundation/AppConfig.h"

#include <atomic>
#include <cmath>

namespace kindrel {

namespace {

std::atomic<double> g_timeScaleOverride{0.0};

} // namespace

double timeScale() {
    const double forced = g_timeScaleOverride.load();
    return forced > 0 ? forced : AppConfig::current().timeScale;
}

void setTimeScaleForTesting(double factor) {
    g_timeScaleOverride.store(factor);
}

std::chrono::milliseconds scaled(std::chrono::milliseconds duration) {
    // Rounds to whole milliseconds, so a short duration can vanish: 400 ms at a scale of 0.001 is
    // 0.4 and becomes 0.
    const double ms = std::round(static_cast<double>(duration.count()) * timeScale());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

} // namespace kindrel
