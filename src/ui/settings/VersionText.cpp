#include "ui/settings/VersionText.h"

#include "platform/AppInfo.h"

namespace kindrel {

// Placeholder until the version text's own rules land; the settings window only needs a text.
QString versionText(const QString& shortVersion, const QString& build) {
    return shortVersion + QStringLiteral(" \u00B7 Build ") + build;
}

QString appVersionText() {
    const AppInfoValues& info = AppInfo::current();
    const QString unknown = QStringLiteral("Unknown");
    return versionText(info.version.value_or(unknown), info.build.value_or(unknown));
}

} // namespace kindrel
