/*
 * Stateless rules for the pairing pages: the same loading flag that disables both buttons turns on
 * the progress text, so a page that shows progress cannot be submitted again.
 */
#include "ui/display/PairingPageRules.h"

namespace kindrel {

bool isContinueEnabled(const PairingCodeCells& cells, bool isLoading) {
    return isPairingCodeComplete(cells) && !isLoading;
}

bool isConnectEnabled(const QString& deviceName, bool isLoading) {
    return !deviceName.isEmpty() && !isLoading;
}

std::optional<QString> pairingProgressText(const PairingStep& step, bool isLoading) {
    if (!isLoading)
        return std::nullopt;
    if (step.is<PairingStep::CodeEntry>())
        return QStringLiteral("Validating...");
    if (step.is<PairingStep::Confirmation>())
        return QStringLiteral("Pairing...");
    // Steps other than these two show no text, even while loading.
    return std::nullopt;
}

QString pairedToText(const QString& profileName) {
    return QStringLiteral("Device paired to ") + profileName;
}

} // namespace kindrel
