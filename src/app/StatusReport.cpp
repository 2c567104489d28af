/*
 * Gathers the live state of five process-wide services into one nested JSON object. Each helper
 * turns one service, passed as a const reference, into its own group, and statusReport() puts the
 * groups together under fixed names. Nothing is kept between calls, so a report shows the values
 * at the moment it is built. Values that may be absent go through optionalValue(), so their keys
 * stay in the report with null instead of disappearing.
 */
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

// Turns an empty optional into JSON null and a filled one into its plain value, so false, 0 and an
// empty string stay distinct from "not known".
template <typename T> QJsonValue optionalValue(const std::optional<T>& value) {
    if (!value)
        return QJsonValue::Null;
    // std::int64_t may be long where qint64 is long long, and QJsonValue has no constructor for
    // long, which would make the call ambiguous. The cast picks the qint64 constructor, and if
    // constexpr keeps the other branch from being compiled for that type.
    if constexpr (std::is_same_v<T, std::int64_t>)
        return QJsonValue(static_cast<qint64>(*value));
    else
        return QJsonValue(*value);
}

// The daemon's configuration code is left out: it is one of the stored credentials.
QJsonObject daemonClientState(const DaemonClient& client) {
    // The keys are listed by hand, so a new state field shows up only once it is added here.
    // profileName and memberType also appear in the pairing group, read there from PairingService,
    // and nothing here reconciles the two.
    return QJsonObject{
        {QStringLiteral("isEnabled"), client.state().isEnabled},
        {QStringLiteral("isConfigured"), client.state().isConfigured},
        {QStringLiteral("status"), client.state().status},
        {QStringLiteral("isLoading"), client.state().isLoading},
        {QStringLiteral("isTampered"), client.state().isTampered},
        {QStringLiteral("isManuallyDisabled"), client.state().isManuallyDisabled},
        {QStringLiteral("isCaptivePortal"), client.state().isCaptivePortal},
        {QStringLiteral("isTailscaleBlockingCaptive"), client.state().isTailscaleBlockingCaptive},
        {QStringLiteral("profileName"), optionalValue(client.state().profileName)},
        {QStringLiteral("updateAvailable"), optionalValue(client.state().updateAvailable)},
        {QStringLiteral("updateProgress"), optionalValue(client.state().updateProgress)},
        {QStringLiteral("isUpdating"), client.state().isUpdating},
        {QStringLiteral("isUpToDate"), client.state().isUpToDate},
        {QStringLiteral("memberType"), optionalValue(client.state().memberType)},
        {QStringLiteral("updateChannel"), client.state().updateChannel},
        {QStringLiteral("updateLifecycle"), updateLifecycleRaw(client.state().updateLifecycle)},
        {QStringLiteral("updateReleaseNotes"), optionalValue(client.state().updateReleaseNotes)},
        {QStringLiteral("lastUpdateCheck"), optionalValue(client.state().lastUpdateCheck)},
        {QStringLiteral("nextUpdateCheck"), optionalValue(client.state().nextUpdateCheck)},
        {QStringLiteral("autoInstall"), client.state().autoInstall},
        {QStringLiteral("isUpdateMandatory"), client.state().isUpdateMandatory},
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
    // Without a record the whole value is null, not an object full of nulls, so a reader can tell
    // "no status yet" from a status whose optional fields are empty.
    if (!status)
        return QJsonValue::Null;
    // For example, a record with 12 minutes remaining and no block reason gives
    // "minutesRemaining": 12 and "blockReason": null.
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
    // The record is included whether or not polling is on, so it has to be read together with
    // isPolling.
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

// askRunningInstance() in main.cpp takes a top-level "error" key in an answer for a failure, so no
// group may bear that name. QJsonObject sorts its keys, so the order written here is not the order
// printed.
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
