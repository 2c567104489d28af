/*
 * Hands out the process-wide push registration: the override while one is set, otherwise an
 * UnsupportedPushRegistration built on first need.
 */
#include "platform/PushRegistration.h"

#include "platform/UnsupportedPushRegistration.h"

namespace kindrel {

namespace {
PushRegistration* g_pushRegistrationOverride = nullptr;
}

PushRegistration& PushRegistration::shared() {
    if (g_pushRegistrationOverride)
        return *g_pushRegistrationOverride;
    static auto* platform = new UnsupportedPushRegistration; // lives as long as the process
    return *platform;
}

void PushRegistration::overrideSharedForTesting(PushRegistration* registration) {
    // Only borrowed, never deleted here; null restores the default.
    g_pushRegistrationOverride = registration;
}

} // namespace kindrel
