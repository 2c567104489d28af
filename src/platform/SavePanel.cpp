/*
 * Chooses the save panel callers get: the override if set, otherwise one shared
 * FileDialogSavePanel.
 */
#include "platform/SavePanel.h"

#include "platform/FileDialogSavePanel.h"

namespace kindrel {

namespace {
SavePanel* g_savePanelOverride = nullptr;
}

SavePanel& SavePanel::shared() {
    if (g_savePanelOverride)
        return *g_savePanelOverride;
    static auto* dialogs = new FileDialogSavePanel; // lives as long as the process
    return *dialogs;
}

void SavePanel::overrideSharedForTesting(SavePanel* panel) {
    // Not owned: it must outlive its use here; null ends the override.
    g_savePanelOverride = panel;
}

} // namespace kindrel
