/*
 * Builds the diagnostics text in two steps. currentDiagnosticsState() gathers values from the
 * services, preferences and settings into one struct, and generateDiagnosticsReport() formats that
 * struct without asking a service, so a given state always gives the same text. The lines collect
 * in a list that the helpers append to, and are joined only at the end.
 */
#include "ui/settings/DiagnosticsReport.h"

#include "daemon/DaemonClient.h"
#include "foundation/AppConfig.h"
#include "pairing/PairingService.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"
#include "ui/display/VersionText.h"

#include <QStringList>

namespace kindrel {

namespace {

QString boolean(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A section heading and its underline.
void appendHeading(QStringList& lines, const QString& heading) {
    // The underline is as long as the heading: "PAIRING" gets seven hyphens.
    lines << heading << QString(heading.size(), QLatin1Char('-'));
}

// A missing value drops its whole line, label included, so a reader of the report must not count
// on the line being there. A value that is present but empty still prints its label.
void appendIfPresent(QStringList& lines, const QString& label,
                     const std::optional<QString>& value) {
    if (value)
        lines << label + *value;
}

void appendScreenTime(QStringList& lines, const ScreenTimeStatusResponse& status) {
    appendHeading(lines, QStringLiteral("SCREEN TIME"));
    lines << QStringLiteral("Blocked: ") + boolean(status.isBlocked);
    appendIfPresent(lines, QStringLiteral("Block Reason: "), status.blockReason);
    // Tests whether there is a value, not whether it is above zero: 0 minutes left prints "Minutes
    // Remaining: 0", and only an unknown remainder omits the line.
    if (status.minutesRemaining)
        lines << QStringLiteral("Minutes Remaining: ") + QString::number(*status.minutesRemaining);
    lines << QStringLiteral("Has Limit: ") + boolean(status.hasLimit);
    lines << QStringLiteral("Paused: ") + boolean(status.isPaused);
    appendIfPresent(lines, QStringLiteral("Detected Timezone: "), status.detectedTimezone);
    // The section brings its own closing empty line, so leaving it out when there is no screen
    // time status does not leave two empty lines between PAIRING and SYSTEM.
    lines << QString();
}

} // namespace

QString generateDiagnosticsReport(const DiagnosticsState& state) {
    QStringList lines;
    lines << QStringLiteral("KINDREL macOS DIAGNOSTICS");
    // Converted to UTC before formatting, so the text ends in "Z" and does not depend on the time
    // zone of the computer: 14:00 at UTC+2 prints as 12:00:00Z.
    lines << QStringLiteral("Generated: ") + state.generated.toUTC().toString(Qt::ISODate);
    lines << QString();

    appendHeading(lines, QStringLiteral("PROTECTION"));
    lines << QStringLiteral("State: ") + state.protectionState;
    lines << QStringLiteral("Active: ") + boolean(state.isEnabled);
    lines << QStringLiteral("Configured: ") + boolean(state.isConfigured);
    lines << QStringLiteral("Tampered: ") + boolean(state.isTampered);
    lines << QStringLiteral("Captive Portal: ") + boolean(state.isCaptivePortal);
    lines << QStringLiteral("Server: ") + state.dnsServerHost;
    lines << QStringLiteral("App Heartbeat: ") +
                 (state.isHeartbeatRunning ? QStringLiteral("Running") : QStringLiteral("Stopped"));
    lines << QString();

    appendHeading(lines, QStringLiteral("PAIRING"));
    lines << QStringLiteral("Paired: ") + boolean(state.isPaired);
    appendIfPresent(lines, QStringLiteral("Device: "), state.deviceName);
    appendIfPresent(lines, QStringLiteral("Profile: "), state.profileName);
    lines << QString();

    if (state.screenTime)
        appendScreenTime(lines, *state.screenTime);

    appendHeading(lines, QStringLiteral("SYSTEM"));
    lines << QStringLiteral("macOS: ") + state.operatingSystem;
    lines << QStringLiteral("App Version: ") + state.appVersion;
    // Empty strings in the list become the empty lines between sections. SYSTEM is last and adds
    // none.
    return lines.join(QLatin1Char('\n'));
}

DiagnosticsState currentDiagnosticsState() {
    // The reference is used only while the fields below are filled; the returned struct holds
    // values of its own and stays as it is when the daemon state changes later.
    const DaemonState& daemon = DaemonClient::shared().state();
    const PairingService& pairing = PairingService::shared();
    DiagnosticsState state;
    state.generated = QDateTime::currentDateTimeUtc();
    state.protectionState = daemon.status;
    state.isEnabled = daemon.isEnabled;
    state.isConfigured = daemon.isConfigured;
    state.isTampered = daemon.isTampered;
    state.isCaptivePortal = daemon.isCaptivePortal;
    state.dnsServerHost = AppConfig::current().dnsServerHost;
    state.isHeartbeatRunning = AppHeartbeatService::shared().isRunning();
    state.isPaired = pairing.isPaired();
    state.deviceName = Preferences::stored(PreferenceKeys::pairedDeviceName);
    state.profileName = pairing.profileName();
    state.screenTime = ScreenTimeService::shared().screenTimeStatus();
    state.operatingSystem = AppInfo::current().osVersionText;
    state.appVersion = appVersionText();
    return state;
}

} // namespace kindrel
