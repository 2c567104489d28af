// The delegate's push side: the registration token and incoming payloads.
#include "app/AppDelegate.h"

#include "daemon/DaemonClient.h"
#include "foundation/Log.h"
#include "foundation/TaskStarter.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"

namespace kindrel {

// Turns the raw token into lower-case hex text, two characters per byte (the bytes 0x0A 0xFF
// become "0aff"), and hands it to PushTokenService before the upload task is started, so the
// upload finds this token already set. The log line here gives the length, not the token itself.
void AppDelegate::didRegisterForRemoteNotifications(const QByteArray& tokenBytes) {
    const QString token = QString::fromLatin1(tokenBytes.toHex());
    log::app.info(QStringLiteral("APNs token received (%1 bytes)").arg(tokenBytes.size()));
    PushTokenService::shared().setLocalToken(token);
    startTask(
        this, [] { return PushTokenService::shared().uploadTokenIfNeeded(); },
        logFailure(log::app, QStringLiteral("Push token upload")));
}

// Logs the error and nothing more: no token is set, no upload starts and no retry is made here.
void AppDelegate::didFailToRegisterForRemoteNotifications(const QString& errorDescription) {
    log::app.error(QStringLiteral("APNs registration failed: %1").arg(errorDescription));
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap& payload) {
    const QVariant type = payload.value(QStringLiteral("type"));
    // The check is on the stored type, not on whether it converts: a missing "type" gives an
    // invalid QVariant and a number such as 7 would convert to "7", yet both stop here.
    if (type.typeId() != QMetaType::QString)
        return; // no usable "type": ignored without a log
    const QString name = type.toString();
    if (name == QLatin1String("heartbeat_probe")) {
        log::app.info(QStringLiteral("Received heartbeat probe from backend"));
        log::appHeartbeat.info(QStringLiteral("Sending probe response heartbeat"));
        startTask(
            this, [] { return AppHeartbeatService::shared().sendBeat(); },
            logFailure(log::app, QStringLiteral("Heartbeat probe")));
    } else if (name == QLatin1String("config_changed")) {
        log::app.info(QStringLiteral("Received config_changed push from backend"));
        startTask(
            this, [this] { return flushDnsAfterConfigChange(); },
            logFailure(log::app, QStringLiteral("DNS flush")));
    } else {
        log::app.info(QStringLiteral("Unknown push type: %1").arg(name));
    }
}

// Swallows whatever flushDNS() throws, so the logFailure handler passed along with this task is
// not told of a failed flush.
QCoro::Task<void> AppDelegate::flushDnsAfterConfigChange() {
    try {
        co_await DaemonClient::shared().flushDNS();
    } catch (...) {
        // The daemon has usually flushed already; a failed request changes nothing here.
    }
}

} // namespace kindrel
