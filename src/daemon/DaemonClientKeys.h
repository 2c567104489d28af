/*
 * Gives the daemon link's stored preferences their key strings. The text identifies a saved value,
 * so changing one leaves what earlier runs saved under the old text unread.
 */
#pragma once

#include <QString>

namespace kindrel::DaemonClientKeys {

// Preferences written and read by the daemon link.
inline const QString cachedIsConfigured = QStringLiteral("cachedDaemonIsConfigured");
inline const QString cachedConfigCode = QStringLiteral("cachedDaemonConfigCode");
inline const QString cachedTimestamp = QStringLiteral("cachedDaemonTimestamp");
inline const QString memberType = QStringLiteral("memberType");
inline const QString deviceId = QStringLiteral("deviceId");
inline const QString deviceConfigCode = QStringLiteral("deviceConfigCode");
inline const QString deviceDohUrl = QStringLiteral("deviceDohUrl");

} // namespace kindrel::DaemonClientKeys
