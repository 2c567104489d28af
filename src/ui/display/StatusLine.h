#pragma once

#include <QString>

#include <optional>

namespace kindrel {

// The status and profile lines under the menu window's title, derived from the daemon's and the
// pairing's observable state. The tray icon's tooltip says the same status.

struct StatusInputs {
    bool isPaired = false;
    bool isEnabled = false;
    bool isConfigured = false;
    bool isTampered = false;
    bool isCaptivePortal = false;
};

// The status line: "Not paired", or "Protected", "Disabled" or "Connected" followed by
// " (tamper detected)" and " (captive portal)" when they apply.
QString statusText(const StatusInputs& inputs);

// statusText() of the daemon's and the pairing's current state.
QString currentStatusText();

struct ProfileInputs {
    bool isPaired = false;
    std::optional<QString> memberFirstName;
    std::optional<QString> familyName;
    std::optional<QString> daemonProfileName;
    std::optional<QString> pairingProfileName;
};

// The profile line: "First · Family Family", the first name alone, or the profile name the
// daemon or the pairing knows; absent when not paired or nothing is known.
std::optional<QString> profileLine(const ProfileInputs& inputs);

} // namespace kindrel
