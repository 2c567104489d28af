#include "ui/settings/DiagnosticsExport.h"

#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/SavePanel.h"
#include "platform/TaskStarter.h"
#include "ui/settings/DiagnosticsReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace kindrel {

namespace {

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

std::optional<QString> writeDiagnosticsReport(const QString& path, const QString& report) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(report.toUtf8());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace kindrel
