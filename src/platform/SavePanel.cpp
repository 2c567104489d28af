#include "platform/SavePanel.h"

#include "platform/FileDialogSavePanel.h"

namespace kindrel {

namespace {
SavePanel* g_override = nullptr;
}

SavePanel& SavePanel::shared() {
    if (g_override)
        return *g_override;
    static auto* dialogs = new FileDialogSavePanel; // lives as long as the process
    return *dialogs;
}

void SavePanel::overrideSharedForTesting(SavePanel* panel) {
    g_override = panel;
}

} // namespace kindrel
