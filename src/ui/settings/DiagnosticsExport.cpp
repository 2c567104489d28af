#include "ui/settings/DiagnosticsExport.h"

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/TaskStarter.h"
#include "platform/AlertPresenter.h"
#include "platform/SavePanel.h"
#include "ui/settings/DiagnosticsReport.h"

#include <QCoreApplication>
#include <QDir>

namespace kindrel {

namespace {

// An ordinary document of the user's.
constexpr mode_t kReportMode = 0644;

QCoro::Task<void> tellExportFailed(QString path, QString reason) {
    Alert alert;
    alert.style = AlertStyle::Warning;
    alert.messageText = QStringLiteral("The diagnostics report could not be saved.");
    alert.informativeText = QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), reason);
    alert.buttons = {QStringLiteral("OK")};
    co_await AlertPresenter::shared().present(alert);
}

void saveReport(const QString& path) {
    const auto failure =
        writeDiagnosticsReport(path, generateDiagnosticsReport(currentDiagnosticsState()));
    if (!failure)
        return;
    log::settingsView.error(
        QStringLiteral("Diagnostics export failed: %1: %2").arg(path, *failure));
    // The message outlives the settings window: the user asked for this file.
    startTask(
        QCoreApplication::instance(),
        [path, reason = *failure] { return tellExportFailed(path, reason); },
        logFailure(log::settingsView, QStringLiteral("Diagnostics export message")));
}

} // namespace

void exportDiagnostics() {
    SavePanelRequest request;
    request.nameFilter = QStringLiteral("Text files (*.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    request.proposedName = QStringLiteral("kindrel-diagnostics.txt");
    SavePanel::shared().begin(request, [](std::optional<QString> path) {
        if (path && !path->isEmpty())
            saveReport(*path);
    });
}

// Not QSaveFile: Qt 6.4's commits a file cut short by a full disk (EFBIG after a partial
// write) as a success.
std::optional<QString> writeDiagnosticsReport(const QString& path, const QString& report) {
    return replaceFileAtomically(path, report.toUtf8(), kReportMode);
}

} // namespace kindrel
