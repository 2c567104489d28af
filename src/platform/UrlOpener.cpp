/*
 * Hands out one opener for the whole process: the desktop's, unless an override is set.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kindrel {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener* g_urlOpenerOverride = nullptr;

} // namespace

UrlOpener& UrlOpener::shared() {
    // The override is looked up on each call, so setting null brings the desktop opener back.
    if (g_urlOpenerOverride)
        return *g_urlOpenerOverride;
    static auto* desktop = new DesktopUrlOpener; // lives as long as the process
    return *desktop;
}

void UrlOpener::overrideSharedForTesting(UrlOpener* opener) {
    g_urlOpenerOverride = opener;
}

} // namespace kindrel
