#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kindrel {

// What a save panel offers.
struct SavePanelRequest {
    QString nameFilter;    // the file types offered, e.g. "Text files (*.txt)"
    QString defaultSuffix; // appended to a chosen name that has none, e.g. "txt"
    QString proposedName;  // the file name filled in, e.g. "report.txt"
};

// Asks the user where to save a file.
class SavePanel {
public:
    // The chosen path, or nothing when the user cancelled.
    using Completion = std::function<void(std::optional<QString> path)>;

    virtual ~SavePanel() = default;

    // Shows a panel of its own (not a sheet of another window) and returns at once, without
    // blocking input to the other windows. `completion` runs on the main thread when the user
    // closes the panel, never inside this call. Several panels may be open at once.
    virtual void begin(const SavePanelRequest& request, Completion completion) = 0;
};

} // namespace kindrel
