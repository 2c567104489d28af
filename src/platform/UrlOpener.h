#pragma once

class QUrl;

namespace kindrel {

// Opens web pages in the user's default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Hands the URL to the desktop's default browser; false when the desktop refused it.
    virtual bool open(const QUrl& url) = 0;

    // The process-wide opener: the double a test has put in place, else the desktop's.
    static UrlOpener& shared();
    // Makes shared() answer the given opener (not owned); nullptr restores the desktop's.
    static void overrideSharedForTesting(UrlOpener* opener);
};

} // namespace kindrel
