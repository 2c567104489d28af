/*
 * Fails registration requests by signal, queued so that the requesting call has returned before
 * didFailToRegister() arrives; destroying the object first drops it.
 */
#include "platform/UnsupportedPushRegistration.h"

namespace kindrel {

const QString UnsupportedPushRegistration::kUnsupportedDescription =
    QStringLiteral("Remote notifications are not supported on this platform");

void UnsupportedPushRegistration::registerForRemoteNotifications() {
    QMetaObject::invokeMethod(
        this, [this] { emit didFailToRegister(kUnsupportedDescription); }, Qt::QueuedConnection);
}

} // namespace kindrel
