#include "platform/PushRegistration.h"

#include "platform/UnsupportedPushRegistration.h"

namespace kindrel {

namespace {
PushRegistration* g_override = nullptr;
}

PushRegistration& PushRegistration::shared() {
    if (g_override)
        return *g_override;
    static auto* platform = new UnsupportedPushRegistration; // lives as long as the process
    return *platform;
}

void PushRegistration::overrideSharedForTesting(PushRegistration* registration) {
    g_override = registration;
}

} // namespace kindrel
