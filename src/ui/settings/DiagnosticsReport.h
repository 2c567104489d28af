#pragma once

#include "reporting/ScreenTimeStatusResponse.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kindrel {

// Everything the diagnostics report shows, read once when the report is built. It holds no
// credential: neither the device token, the configuration code, the device id nor the stable
// device identifier is read.
struct DiagnosticsState {
    QDateTime generated;     // when the report is built
    QString protectionState; // the daemon link's status text
    bool isEnabled = false;
    bool isConfigured = false;
    bool isTampered = false;
    bool isCaptivePortal = false;
    QString dnsServerHost; // the filtering DNS server setting, not the daemon's field
    bool isHeartbeatRunning = false;
    bool isPaired = false;
    std::optional<QString> deviceName; // the preference "pairedDeviceName", when set
    std::optional<QString> profileName;
    std::optional<ScreenTimeStatusResponse> screenTime;
    QString operatingSystem; // name and version, as Qt reports them
    QString appVersion;      // the About tab's version text
};

// The plain-text report: sections under headings underlined with hyphens, separated by one
// empty line, lines joined by line feeds with none after the last. Support tooling reads the
// headings and labels, so they stay as they are.
QString generateDiagnosticsReport(const DiagnosticsState& state);

// The state as the app holds it now (services, preferences, settings, system).
DiagnosticsState currentDiagnosticsState();

} // namespace kindrel
