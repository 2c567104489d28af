#pragma once

#include <QString>

namespace kindrel {

// Starts the app at login: an XDG autostart entry in $XDG_CONFIG_HOME/autostart/.
class LoginItem {
public:
    // Writes (or refreshes) the entry for the given executable. False when it cannot be written.
    static bool registerApplication(const QString& executablePath);
    static QString entryPath();
};

} // namespace kindrel
