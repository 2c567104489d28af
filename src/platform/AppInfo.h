#pragma once

#include <QString>

#include <optional>

namespace kindrel {

// Facts about this program and machine: version and build from the build system, host
// name and OS version from the system. Tests may inject any of them.
struct AppInfoValues {
    std::optional<QString> version; // absent: the bundle carries none
    std::optional<QString> build;
    QString hostName;
    QString osVersion;     // the operating system's version, e.g. "12.0.0" (see OsVersion.h)
    QString osVersionText; // human-readable name and version, e.g. "Debian GNU/Linux 12 (bookworm)"
};

class AppInfo {
public:
    static const AppInfoValues& current();
    static void overrideForTesting(const AppInfoValues& values);
    static void resetForTesting();

    static QString applicationIdentifier();
    // The name people know this machine by: the host name, or "Mac" when the host has none.
    static QString machineName();
};

} // namespace kindrel
