#pragma once

#include "platform/SavePanel.h"

namespace kindrel {

// The save panel as a non-modal file dialog that deletes itself when closed.
class FileDialogSavePanel final : public SavePanel {
public:
    void begin(const SavePanelRequest& request, Completion completion) override;
};

} // namespace kindrel
