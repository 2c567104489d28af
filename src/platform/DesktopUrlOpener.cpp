/*
 * Passes the URL to Qt's desktop services and returns their answer.
 */
#include "platform/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kindrel {

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace kindrel
