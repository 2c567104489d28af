#pragma once

#include "platform/AlertPresenter.h"

namespace kindrel {

// Alerts as application-modal QMessageBoxes. Each box is named kObjectName, so a test on the
// offscreen platform can find the open alert among the top-level widgets and press a button.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    static constexpr const char* kObjectName = "kindrelAlert";

    QCoro::Task<int> present(Alert alert) override;
};

} // namespace kindrel
