/*
 * Hands out one process-wide alert presenter: the test override while one is set, otherwise a
 * message box presenter built on first use.
 */
#include "platform/AlertPresenter.h"

#include "platform/MessageBoxAlertPresenter.h"

namespace kindrel {

namespace {
AlertPresenter* g_alertPresenterOverride = nullptr;
}

AlertPresenter& AlertPresenter::shared() {
    if (g_alertPresenterOverride)
        return *g_alertPresenterOverride;
    static auto* platform = new MessageBoxAlertPresenter; // lives as long as the process
    return *platform;
}

// Only the pointer is kept, so the presenter must outlive the override; null brings the platform
// presenter back.
void AlertPresenter::overrideSharedForTesting(AlertPresenter* presenter) {
    g_alertPresenterOverride = presenter;
}

} // namespace kindrel
