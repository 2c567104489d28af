/*
 * Holds the daemon's shown state as one plain value. A fresh one reads as neither enabled nor
 * configured, with "Connecting..." as its status text and no optional value set.
 */
#pragma once

#include "daemon/DaemonProtocol.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kindrel {

// The daemon as the application shows it: what DaemonClient publishes, whole, on every change.
struct DaemonState {
    bool isEnabled = false;
    bool isConfigured = false;
    QString status = QStringLiteral("Connecting...");
    bool isLoading = false;
    bool isTampered = false;
    bool isManuallyDisabled = false;
    bool isCaptivePortal = false;
    bool isTailscaleBlockingCaptive = false;
    std::optional<QString> profileName;
    std::optional<QString> updateAvailable;
    std::optional<double> updateProgress;
    bool isUpdating = false;
    bool isUpToDate = false;
    std::optional<QString> memberType;
    std::optional<QString> configCode;
    QString updateChannel = QStringLiteral("stable");
    // Starts at the value that an absent or unrecognised raw string also maps to.
    UpdateLifecycle updateLifecycle = UpdateLifecycle::unknown;
    std::optional<QString> updateReleaseNotes;
    std::optional<std::int64_t> lastUpdateCheck;
    std::optional<std::int64_t> nextUpdateCheck;
    bool autoInstall = true;
    bool isUpdateMandatory = false;

    // Compares every field, so a new one takes part without a change here.
    bool operator==(const DaemonState&) const = default;
};

} // namespace kindrel
