/*
 * Formats a version and build for display, splitting on the build's shape. A build of the short
 * length has its last three characters parsed as a number; one that fails to parse falls through
 * to the long form.
 */
#include "ui/display/VersionText.h"

#include "platform/AppInfo.h"

#include <optional>

namespace kindrel {

namespace {

constexpr qsizetype kShortBuildLength = 7;
constexpr qsizetype kBuildNumberLength = 3;

// A base-10 integer: an optional sign, then ASCII digits only (no spaces, no other scripts).
std::optional<int> parseInteger(const QString& text) {
    qsizetype start =
        text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Empty text or a lone sign has no digits to read.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

} // namespace

QString versionText(const QString& shortVersion, const QString& build) {
    // The number is padded back to three places, so "1234007" is parsed as 7 but still shows
    // "(007)".
    if (build.size() == kShortBuildLength)
        if (const auto number = parseInteger(build.right(kBuildNumberLength)))
            return QStringLiteral("%1 (%2)").arg(shortVersion, QString::asprintf("%03d", *number));
    return shortVersion + QStringLiteral(" \u00B7 Build ") + build;
}

QString appVersionText() {
    const AppInfoValues& info = AppInfo::current();
    const QString unknown = QStringLiteral("Unknown");
    return versionText(info.version.value_or(unknown), info.build.value_or(unknown));
}

} // namespace kindrel
