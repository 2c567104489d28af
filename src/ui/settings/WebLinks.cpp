/*
 * Turns a link's setting into a checked URL and opens it, with both public functions going through
 * one cache.
 */
#include "ui/settings/WebLinks.h"

#include "foundation/InstallPoint.h"
#include "foundation/Log.h"
#include "platform/UrlOpener.h"

#include <array>

namespace kindrel {

namespace {

// Must grow with the enum, as its value indexes the cache without a range check.
constexpr size_t kLinkCount = 4; // the values of WebLink, numbered from 0

std::optional<QUrl> parse(WebLink link) {
    const AppConfig& config = AppConfig::current();
    const QString& text = config.webLinkUrl(link);
    if (const QString problem = AppConfig::checkWebLinkUrl(text); !problem.isEmpty()) {
        log::settingsView.error(QStringLiteral("Link disabled: %1 %2")
                                    .arg(QLatin1String(AppConfig::webLinkVariable(link)), problem));
        return std::nullopt;
    }
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

std::optional<QUrl> webLinkTarget(WebLink link) {
    // Main thread only, like every view.
    static std::array<std::optional<std::optional<QUrl>>, kLinkCount> parsed;
    auto& slot = parsed[static_cast<size_t>(link)];
    // The outer optional tells whether the link was parsed, the inner whether it has a URL, so a
    // rejected link isn't parsed and logged again.
    if (!slot)
        slot = parse(link);
    return *slot;
}

void openWebLink(WebLink link) {
    if (const auto url = webLinkTarget(link))
        InstallPoint<UrlOpener>::instance().open(*url);
}

} // namespace kindrel
