#pragma once

#include <QString>

namespace kindrel {

// One preference: its key in the store, its type and the value a missing key stands for.
template <typename T> struct PreferenceKey {
    QString name;
    T fallback;
};

// Every preference the app keeps, declared once. Code reads and writes the store only through
// these keys (Preferences::value, stored, set, remove).
namespace PreferenceKeys {

// The daemon link's cache of the daemon's state, restored at start-up within an hour.
inline const PreferenceKey<bool> cachedDaemonIsConfigured{
    QStringLiteral("cachedDaemonIsConfigured"), false};
inline const PreferenceKey<QString> cachedDaemonConfigCode{QStringLiteral("cachedDaemonConfigCode"),
                                                           QString()};
// Seconds since 1970-01-01 UTC; 0 stands for "never written".
inline const PreferenceKey<double> cachedDaemonTimestamp{QStringLiteral("cachedDaemonTimestamp"),
                                                         0.0};

// The pairing, beside the two credentials. A device id of 0 means not paired.
inline const PreferenceKey<qint64> deviceId{QStringLiteral("deviceId"), 0};
inline const PreferenceKey<QString> pairedProfileName{QStringLiteral("pairedProfileName"),
                                                      QString()};
inline const PreferenceKey<QString> pairedDeviceName{QStringLiteral("pairedDeviceName"), QString()};
inline const PreferenceKey<QString> memberType{QStringLiteral("memberType"), QString()};
inline const PreferenceKey<QString> memberFirstName{QStringLiteral("memberFirstName"), QString()};
inline const PreferenceKey<QString> memberFamilyName{QStringLiteral("memberFamilyName"), QString()};
inline const PreferenceKey<QString> deviceConfigCode{QStringLiteral("deviceConfigCode"), QString()};
inline const PreferenceKey<QString> deviceDohUrl{QStringLiteral("deviceDohUrl"), QString()};

// The login item. Desktop settings (GNOME's, KDE Plasma's) turn an autostart entry off by
// deleting its file: once the app has registered, a missing entry is the user's choice and is
// not written again. Neither key is a setting of the app, so a reset keeps both.
inline const PreferenceKey<bool> loginItemRegistered{QStringLiteral("loginItemRegistered"), false};
// The user's removal of the entry has been noticed (and logged) once.
inline const PreferenceKey<bool> loginItemRemovalNoticed{QStringLiteral("loginItemRemovalNoticed"),
                                                         false};

// The settings window's hidden unlock of the beta update channel; survives a reset.
inline const PreferenceKey<bool> betaChannelUnlocked{QStringLiteral("betaChannelUnlocked"), false};

} // namespace PreferenceKeys

} // namespace kindrel
