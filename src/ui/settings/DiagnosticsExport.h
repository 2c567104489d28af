#pragma once

#include <QString>

#include <optional>

namespace kindrel {

// The action of "Export Diagnostics...": asks where to save through a save panel of its own
// (text files, "kindrel-diagnostics.txt" proposed) and returns at once. When the user
// confirms, the report is built then, so it shows the state at that moment, and written whole
// or not at all, replacing a file of that name. A write that fails is logged ("Diagnostics
// export failed: ...") and the user is told in a message box that names the file and the
// reason: a report the user asked for is never lost silently. Cancelling writes nothing.
void exportDiagnostics();

// Writes the report as UTF-8 (mode 0644) through a temporary file renamed over `path`, so the
// file is either the old one or the complete new one. Returns the reason of a failure.
std::optional<QString> writeDiagnosticsReport(const QString& path, const QString& report);

} // namespace kindrel
