#pragma once

class QUrl;

namespace kindrel {

// Opens web pages in the user's default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Hands the URL to the desktop's default browser; false when the desktop refused it.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace kindrel
