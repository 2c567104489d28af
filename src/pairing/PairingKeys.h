#pragma once

#include <QString>

namespace kindrel::PairingKeys {

// Preferences that make up the paired state, next to the two credentials.
inline const QString deviceId = QStringLiteral("deviceId");
inline const QString pairedProfileName = QStringLiteral("pairedProfileName");
inline const QString pairedDeviceName = QStringLiteral("pairedDeviceName");
inline const QString memberType = QStringLiteral("memberType");
inline const QString memberFirstName = QStringLiteral("memberFirstName");
inline const QString memberFamilyName = QStringLiteral("memberFamilyName");
inline const QString deviceConfigCode = QStringLiteral("deviceConfigCode");
inline const QString deviceDohUrl = QStringLiteral("deviceDohUrl");

} // namespace kindrel::PairingKeys
