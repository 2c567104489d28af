#pragma once

#include "pairing/CodeEntryRules.h"
#include "pairing/PairingStep.h"

#include <QString>

#include <optional>

namespace kindrel {

// What the pairing window's pages enable and say, decided from the view model's state alone.

// "Continue" on the code page: every cell holds one character and no request runs.
bool isContinueEnabled(const PairingCodeCells& cells, bool isLoading);

// "Connect" on the confirmation page: a device name (spaces count) and no request runs.
bool isConnectEnabled(const QString& deviceName, bool isLoading);

// The line under the buttons while a request runs: "Validating..." for the preview on the code
// page, "Pairing..." for the pair request on the confirmation page; absent otherwise.
std::optional<QString> pairingProgressText(const PairingStep& step, bool isLoading);

// The success page's line under its title.
QString pairedToText(const QString& profileName);

} // namespace kindrel
