#pragma once

#include "platform/UrlOpener.h"

namespace kindrel {

// Web pages open in the browser the desktop has as its default (through xdg-open or the
// desktop portal, as Qt finds them).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace kindrel
