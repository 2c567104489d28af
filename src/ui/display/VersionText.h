#pragma once

#include <QString>

namespace kindrel {

// The version as the About tab and the diagnostics report show it. A seven-character build
// whose last three characters are a number shows as "2.1 (567)"; any other build in full, as
// "2.1 · Build 812".
QString versionText(const QString& shortVersion, const QString& build);

// versionText() of this program's version and build; a missing one reads as "Unknown".
QString appVersionText();

} // namespace kindrel
