/*
 * Builds the rows of two settings sections as plain values from fact structs, so nothing here
 * reads a service or a widget. flag() makes the yes-or-no rows, and the order in which rows are
 * added is the order of the returned list.
 */
#include "ui/display/SettingsRows.h"

namespace kindrel {

namespace {

SettingsRow flag(const QString& label, bool on, const QString& onText, ThemeColor onColor,
                 const QString& offText) {
    // The off state passes no colour and so gets the row's default, secondary; only the on state
    // is highlighted.
    return on ? SettingsRow{label, onText, onColor} : SettingsRow{label, offText};
}

} // namespace

QString rowSpokenText(const SettingsRow& row) {
    return row.label + QStringLiteral(", ") + row.value;
}

QList<SettingsRow> pairingRows(const PairingFacts& facts) {
    QList<SettingsRow> rows{flag(QStringLiteral("Status"), facts.isPaired, QStringLiteral("Paired"),
                                 ThemeColor::green, QStringLiteral("Not paired"))};
    if (!facts.isPaired)
        return rows;
    const QString computer = facts.hostName.isEmpty() ? QStringLiteral("Mac") : facts.hostName;
    // The fallback applies only when the stored name is absent; one that is present but empty is
    // shown as an empty value.
    rows << SettingsRow{QStringLiteral("Device"), facts.pairedDeviceName.value_or(computer)};
    if (facts.profileName)
        rows << SettingsRow{QStringLiteral("Profile"), *facts.profileName};
    if (facts.familyName)
        rows << SettingsRow{QStringLiteral("Family"), *facts.familyName};
    // The trailing true sets isMonospaced, which no other row here does.
    if (facts.configCode)
        rows << SettingsRow{QStringLiteral("Config Code"), *facts.configCode, ThemeColor::secondary,
                            true};
    // Added without a check, so an unset id appears as "0".
    rows << SettingsRow{QStringLiteral("Device ID"), QString::number(facts.deviceId)};
    return rows;
}

QList<SettingsRow> protectionRows(const ProtectionFacts& facts) {
    const QString no = QStringLiteral("No");
    // All four rows are present in every state; only their values and colours vary.
    return {
        flag(QStringLiteral("Status"), facts.isEnabled, QStringLiteral("Enabled"),
             ThemeColor::green, QStringLiteral("Disabled")),
        flag(QStringLiteral("Tampered"), facts.isTampered, QStringLiteral("Yes"), ThemeColor::red,
             no),
        flag(QStringLiteral("Captive Portal"), facts.isCaptivePortal, QStringLiteral("Active"),
             ThemeColor::orange, no),
        flag(QStringLiteral("App Heartbeat"), facts.isHeartbeatRunning, QStringLiteral("Running"),
             ThemeColor::green, QStringLiteral("Stopped")),
    };
}

} // namespace kindrel
