#include "app/StatusReport.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"

#include <QJsonValue>

#include <optional>

namespace kindrel {

namespace {

template <typename T> QJsonValue optionalValue(const std::optional<T>& value) {
    if (!value)
        return QJsonValue::Null;
    if constexpr (std::is_same_v<T, std::int64_t>)
        return QJsonValue(static_cast<qint64>(*value));
    else
        return QJsonValue(*value);
}

// The daemon's configuration code is left out: it is one of the stored credentials.
QJsonObject daemonClientState(const DaemonClient& client) {
    return QJsonObject{
        {QStringLiteral("isEnabled"), client.isEnabled()},
        {QStringLiteral("isConfigured"), client.isConfigured()},
        {QStringLiteral("status"), client.status()},
        {QStringLiteral("isLoading"), client.isLoading()},
        {QStringLiteral("isTampered"), client.isTampered()},
        {QStringLiteral("isManuallyDisabled"), client.isManuallyDisabled()},
        {QStringLiteral("isCaptivePortal"), client.isCaptivePortal()},
        {QStringLiteral("isTailscaleBlockingCaptive"), client.isTailscaleBlockingCaptive()},
        {QStringLiteral("profileName"), optionalValue(client.profileName())},
        {QStringLiteral("updateAvailable"), optionalValue(client.updateAvailable())},
        {QStringLiteral("updateProgress"), optionalValue(client.updateProgress())},
        {QStringLiteral("isUpdating"), client.isUpdating()},
        {QStringLiteral("isUpToDate"), client.isUpToDate()},
        {QStringLiteral("memberType"), optionalValue(client.memberType())},
        {QStringLiteral("updateChannel"), client.updateChannel()},
        {QStringLiteral("updateLifecycle"), updateLifecycleRaw(client.updateLifecycle())},
        {QStringLiteral("updateReleaseNotes"), optionalValue(client.updateReleaseNotes())},
        {QStringLiteral("lastUpdateCheck"), optionalValue(client.lastUpdateCheck())},
        {QStringLiteral("nextUpdateCheck"), optionalValue(client.nextUpdateCheck())},
        {QStringLiteral("autoInstall"), client.autoInstall()},
        {QStringLiteral("isUpdateMandatory"), client.isUpdateMandatory()},
    };
}

QJsonObject pairingServiceState(const PairingService& pairing) {
    return QJsonObject{
        {QStringLiteral("isPaired"), pairing.isPaired()},
        {QStringLiteral("profileName"), optionalValue(pairing.profileName())},
        {QStringLiteral("memberType"), optionalValue(pairing.memberType())},
        {QStringLiteral("familyName"), optionalValue(pairing.familyName())},
    };
}

QJsonObject appHeartbeatState(const AppHeartbeatService& heartbeat) {
    return QJsonObject{
        {QStringLiteral("isRunning"), heartbeat.isRunning()},
        {QStringLiteral("intervalSeconds"), heartbeat.intervalSeconds()},
    };
}

// The backend's record under this report's names, not the wire's; an absent field is null,
// as everywhere in the report.
QJsonValue screenTimeRecord(const std::optional<ScreenTimeStatusResponse>& status) {
    if (!status)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("isBlocked"), status->isBlocked},
        {QStringLiteral("blockReason"), optionalValue(status->blockReason)},
        {QStringLiteral("minutesRemaining"), optionalValue(status->minutesRemaining)},
        {QStringLiteral("secondsRemaining"), optionalValue(status->secondsRemaining)},
        {QStringLiteral("isPaused"), status->isPaused},
        {QStringLiteral("dailyLimitMinutes"), optionalValue(status->dailyLimitMinutes)},
        {QStringLiteral("hasLimit"), status->hasLimit},
        {QStringLiteral("detectedTimezone"), optionalValue(status->detectedTimezone)},
    };
}

QJsonObject screenTimeState(const ScreenTimeService& screenTime) {
    return QJsonObject{
        {QStringLiteral("isPolling"), screenTime.isPolling()},
        {QStringLiteral("intervalSeconds"), screenTime.intervalSeconds()},
        {QStringLiteral("screenTimeStatus"), screenTimeRecord(screenTime.screenTimeStatus())},
    };
}

// Whether a token waits for the backend, never the token itself.
QJsonObject pushTokenState(const PushTokenService& pushToken) {
    return QJsonObject{
        {QStringLiteral("isEnabled"), pushToken.isEnabled()},
        {QStringLiteral("hasPendingToken"), pushToken.hasPendingToken()},
    };
}

} // namespace

QJsonObject statusReport() {
    return QJsonObject{
        {QStringLiteral("daemonClient"), daemonClientState(DaemonClient::shared())},
        {QStringLiteral("pairingService"), pairingServiceState(PairingService::shared())},
        {QStringLiteral("appHeartbeat"), appHeartbeatState(AppHeartbeatService::shared())},
        {QStringLiteral("screenTime"), screenTimeState(ScreenTimeService::shared())},
        {QStringLiteral("pushToken"), pushTokenState(PushTokenService::shared())},
    };
}

} // namespace kindrel
