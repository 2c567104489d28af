#pragma once

#include "ui/kit/ThemeNames.h"

#include <QList>
#include <QString>

#include <optional>

namespace kindrel {

// One row of a settings section: the label on the left, its value on the right in a colour.
struct SettingsRow {
    QString label;
    QString value;
    ThemeColor color = ThemeColor::secondary;
    bool isMonospaced = false;

    bool operator==(const SettingsRow&) const = default;
};

// What a screen reader says for the row and for its value: "Status, Paired".
QString rowSpokenText(const SettingsRow& row);

// What the Pairing section shows.
struct PairingFacts {
    bool isPaired = false;
    std::optional<QString> pairedDeviceName; // the preference, when set
    QString hostName;                        // this computer's name; empty when unknown
    std::optional<QString> profileName;
    std::optional<QString> familyName;
    std::optional<QString> configCode; // the daemon's, not the stored credential
    qint64 deviceId = 0;               // an unset preference reads as 0
};

// "Status", then only while paired: "Device" (the stored name, else the computer's, else
// "Mac"), "Profile", "Family" and "Config Code" when known, and "Device ID".
QList<SettingsRow> pairingRows(const PairingFacts& facts);

// What the Protection Status section shows.
struct ProtectionFacts {
    bool isEnabled = false;
    bool isTampered = false;
    bool isCaptivePortal = false;
    bool isHeartbeatRunning = false;
};

// "Status", "Tampered", "Captive Portal" and "App Heartbeat".
QList<SettingsRow> protectionRows(const ProtectionFacts& facts);

} // namespace kindrel
