/*
 * Gathers facts about the program and machine and serves them from one place. current() prefers
 * injected values to the system's, and machineName() reads through it, so an injected host name
 * shows there too.
 */
#include "platform/AppInfo.h"

#include "BuildInfo.h"
#include "platform/OsVersion.h"

#include <QSysInfo>

namespace kindrel {

namespace {

AppInfoValues systemValues() {
    return AppInfoValues{
        QString::fromUtf8(build::kVersion), QString::fromUtf8(build::kBuildNumber),
        QSysInfo::machineHostName(),
        operatingSystemVersion(QSysInfo::productVersion(), QSysInfo::kernelVersion()),
        QSysInfo::prettyProductName()};
}

std::optional<AppInfoValues>& injected() {
    static std::optional<AppInfoValues> values;
    return values;
}

} // namespace

const AppInfoValues& AppInfo::current() {
    // Read once, on the first call, even when injected values are returned; a host name changed
    // later is not noticed.
    static const AppInfoValues system = systemValues();
    return injected() ? *injected() : system;
}

void AppInfo::overrideForTesting(const AppInfoValues& values) {
    injected() = values;
}

// References that current() returned to injected values dangle after this.
void AppInfo::resetForTesting() {
    injected().reset();
}

QString AppInfo::applicationIdentifier() {
    return QString::fromUtf8(build::kAppIdentifier);
}

QString AppInfo::machineName() {
    const QString& hostName = current().hostName;
    return hostName.isEmpty() ? QStringLiteral("Mac") : hostName;
}

} // namespace kindrel
