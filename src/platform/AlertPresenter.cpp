#include "platform/AlertPresenter.h"

#include "platform/MessageBoxAlertPresenter.h"

namespace kindrel {

namespace {
AlertPresenter* g_override = nullptr;
}

AlertPresenter& AlertPresenter::shared() {
    if (g_override)
        return *g_override;
    static auto* platform = new MessageBoxAlertPresenter; // lives as long as the process
    return *platform;
}

void AlertPresenter::overrideSharedForTesting(AlertPresenter* presenter) {
    g_override = presenter;
}

} // namespace kindrel
