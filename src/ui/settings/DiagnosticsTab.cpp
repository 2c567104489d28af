/*
 * Shows the protection state and starts the diagnostic actions. The constructor builds the widgets
 * once and leaves the row list empty; render() fills it from the services' present state and must
 * run before the tab shows anything there. The buttons start work elsewhere and write nothing to
 * the rows themselves, so a result appears only with a later render().
 */
#include "ui/settings/DiagnosticsTab.h"

#include "daemon/DaemonClient.h"
#include "flows/Unpairing.h"
#include "reporting/AppHeartbeatService.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Divider.h"
#include "ui/kit/WidgetTask.h"
#include "ui/settings/DiagnosticsExport.h"
#include "ui/settings/SectionParts.h"
#include "ui/settings/SettingsRowList.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

namespace {

// The values are matched to the fields of ProtectionFacts by position, so their order here must
// follow the declaration; swapping two of these flags would compile and show the wrong state. The
// heartbeat flag comes from the app's own service, the others from the daemon state.
ProtectionFacts currentProtectionFacts() {
    const DaemonState& daemon = DaemonClient::shared().state();
    return {daemon.isEnabled, daemon.isTampered, daemon.isCaptivePortal,
            AppHeartbeatService::shared().isRunning()};
}

} // namespace

DiagnosticsTab::DiagnosticsTab(QWidget* parent)
    : QWidget(parent)
    , m_statusHeadline(makeHeadline(QStringLiteral("Protection Status"),
                                    QStringLiteral("protectionHeadline"), this))
    , m_rows(new SettingsRowList(TextStyle::body, this))
    , m_actionsHeadline(
          makeHeadline(QStringLiteral("Actions"), QStringLiteral("actionsHeadline"), this))
    , m_refresh(
          makeButton(QStringLiteral("Refresh Status"), QStringLiteral("refreshStatusButton"), this))
    , m_export(makeButton(QStringLiteral("Export Diagnostics..."),
                          QStringLiteral("exportDiagnosticsButton"), this))
    , m_reset(
          makeButton(QStringLiteral("Reset All Settings"), QStringLiteral("resetButton"), this)) {
    setObjectName(QStringLiteral("diagnosticsTab"));
    setAccessibleName(QStringLiteral("Diagnostics"));
    m_rows->setObjectName(QStringLiteral("protectionRows"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    // Each section has a layout of its own, so that its parts sit closer together (8 and 12) than
    // the sections do (20).
    auto* status = new QVBoxLayout;
    status->setSpacing(8);
    status->addWidget(m_statusHeadline);
    status->addWidget(m_rows);
    layout->addLayout(status);

    layout->addWidget(new Divider(QStringLiteral("divider"), this));

    auto* actions = new QVBoxLayout;
    actions->setSpacing(12);
    actions->addWidget(m_actionsHeadline);
    for (QPushButton* button : {m_refresh, m_export, m_reset})
        actions->addWidget(button, 0, Qt::AlignLeft);
    layout->addLayout(actions);
    // Takes up the spare height, which would otherwise be spread between the sections.
    layout->addStretch();

    connect(m_refresh, &QPushButton::clicked, this, &DiagnosticsTab::refreshStatus);
    // The lambda captures nothing of the tab: the export reads its state from the services when a
    // path is confirmed, not from the rows on display.
    connect(m_export, &QPushButton::clicked, this, [] { exportDiagnostics(); });
    connect(m_reset, &QPushButton::clicked, this, &DiagnosticsTab::resetAllSettings);
}

void DiagnosticsTab::render() {
    styleHeadline(m_statusHeadline);
    styleHeadline(m_actionsHeadline);
    // The facts are read anew at each render and not kept, so the rows cannot lag behind the
    // services once a render runs.
    m_rows->setRows(protectionRows(currentProtectionFacts()));
    // Set at each render along with the headlines, so the colour is looked up again whenever the
    // tab is drawn anew.
    setButtonTextColor(m_reset, ThemeColor::red);
}

// The rows change when the daemon link publishes the answer.
void DiagnosticsTab::refreshStatus() {
    startWidgetTask(this, log::settingsView, QStringLiteral("Refresh status"),
                    [] { return DaemonClient::shared().refreshStatus(); });
}

// Runs the unpair sequence and nothing else: the beta unlock and the stable device identifier
// stay. Like an unpair, it runs to its end if the window closes meanwhile.
void DiagnosticsTab::resetAllSettings() {
    startWidgetTask(this, log::settingsView, QStringLiteral("Reset all settings"),
                    [] { return unpairDevice(); });
}

} // namespace kindrel
