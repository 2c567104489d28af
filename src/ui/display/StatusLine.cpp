/*
 * Derives the two lines under the menu window's title. statusText() and profileLine() depend on
 * their inputs alone, while currentStatusText() feeds the first from the shared services.
 */
#include "ui/display/StatusLine.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"

namespace kindrel {

QString statusText(const StatusInputs& inputs) {
    if (!inputs.isPaired)
        return QStringLiteral("Not paired");
    // Enabled is tested first, so isConfigured matters only while protection is off. Configured,
    // not enabled and tampered gives "Disabled (tamper detected)".
    QString text = inputs.isEnabled      ? QStringLiteral("Protected")
                   : inputs.isConfigured ? QStringLiteral("Disabled")
                                         : QStringLiteral("Connected");
    if (inputs.isTampered)
        text += QStringLiteral(" (tamper detected)");
    if (inputs.isCaptivePortal)
        text += QStringLiteral(" (captive portal)");
    return text;
}

QString currentStatusText() {
    const DaemonState& daemon = DaemonClient::shared().state();
    // The values are matched by position, so their order must stay that of the StatusInputs
    // fields.
    return statusText({PairingService::shared().isPaired(), daemon.isEnabled, daemon.isConfigured,
                       daemon.isTampered, daemon.isCaptivePortal});
}

std::optional<QString> profileLine(const ProfileInputs& inputs) {
    if (!inputs.isPaired)
        return std::nullopt;
    // A family name counts only together with a first name; alone it is ignored and the profile
    // names are tried, the daemon's before the pairing's.
    if (inputs.memberFirstName) {
        if (inputs.familyName)
            return *inputs.memberFirstName + QStringLiteral(" \u00B7 ") + *inputs.familyName +
                   QStringLiteral(" Family");
        return inputs.memberFirstName;
    }
    if (inputs.daemonProfileName)
        return inputs.daemonProfileName;
    return inputs.pairingProfileName;
}

} // namespace kindrel
