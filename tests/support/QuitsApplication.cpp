/*
 * Tells a quit from a timeout by the event loop's exit code: a normal quit gives 0, the watchdog
 * 1.
 */
#include "support/QuitsApplication.h"

#include <QCoreApplication>
#include <QTimer>

namespace kindrel::test {

bool quitsApplication(const std::function<void()>& action) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(1000);
    // Queued because a quit before exec() runs would have no effect.
    QTimer::singleShot(0, action);
    return QCoreApplication::exec() == 0;
}

} // namespace kindrel::test
