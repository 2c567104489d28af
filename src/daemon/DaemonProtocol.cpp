#include "daemon/DaemonProtocol.h"

#include "platform/JsonReader.h"
#include "platform/JsonWrite.h"

#include <array>
#include <utility>

namespace kindrel {

namespace {

constexpr std::array<std::pair<UpdateLifecycle, const char*>, 7> kLifecycleRawValues{{
    {UpdateLifecycle::upToDate, "up_to_date"},
    {UpdateLifecycle::available, "available"},
    {UpdateLifecycle::downloading, "downloading"},
    {UpdateLifecycle::readyToInstall, "ready_to_install"},
    {UpdateLifecycle::installing, "installing"},
    {UpdateLifecycle::failed, "failed"},
    {UpdateLifecycle::unknown, "unknown"},
}};

DaemonResponse daemonResponseFrom(const JsonReader& reader) {
    DaemonResponse response;
    response.result = reader.optionalString("result");
    response.message = reader.optionalString("message");
    response.status = reader.optionalString("status");
    response.transitionId = reader.optionalU64("transition_id");
    return response;
}

StableIdResponse stableIdResponseFrom(const JsonReader& reader) {
    StableIdResponse response;
    response.result = reader.optionalString("result");
    response.stableDeviceId = reader.optionalString("stable_device_id");
    response.message = reader.optionalString("message");
    return response;
}

DaemonStatus daemonStatusFrom(const JsonReader& reader) {
    DaemonStatus status;
    status.state = reader.requiredString("state");
    status.dnsActive = reader.optionalBool("dns_active");
    status.tampered = reader.optionalBool("tampered");
    status.manuallyDisabled = reader.optionalBool("manually_disabled");
    status.captivePortal = reader.optionalBool("captive_portal");
    status.tailscaleBlockingCaptive = reader.optionalBool("tailscale_blocking_captive");
    status.profileName = reader.optionalString("profile_name");
    status.server = reader.optionalString("server");
    status.uptimeSecs = reader.optionalU64("uptime_secs");
    status.lastHeartbeat = reader.optionalI64("last_heartbeat");
    status.updateAvailable = reader.optionalString("update_available");
    status.memberType = reader.optionalString("member_type");
    status.configCode = reader.optionalString("config_code");
    status.transitionId = reader.optionalU64("transition_id");
    status.updateChannel = reader.optionalString("update_channel");
    status.updateStatus = reader.optionalString("update_status");
    status.updateReleaseNotes = reader.optionalString("update_release_notes");
    status.lastUpdateCheck = reader.optionalI64("last_update_check");
    status.nextUpdateCheck = reader.optionalI64("next_update_check");
    status.autoInstall = reader.optionalBool("auto_install");
    status.updateMandatory = reader.optionalBool("update_mandatory");
    return status;
}

DaemonEvent daemonEventFrom(const JsonReader& reader) {
    DaemonEvent event;
    event.event = reader.optionalString("event");
    event.detail = reader.optionalString("detail");
    event.transitionId = reader.optionalU64("transition_id");
    event.mandatory = reader.optionalBool("mandatory");
    return event;
}

} // namespace

UpdateLifecycle updateLifecycleFromRaw(const std::optional<QString>& raw) {
    if (raw) {
        for (const auto& [lifecycle, name] : kLifecycleRawValues) {
            if (*raw == QLatin1String(name))
                return lifecycle;
        }
    }
    return UpdateLifecycle::unknown;
}

QString updateLifecycleRaw(UpdateLifecycle lifecycle) {
    for (const auto& [candidate, name] : kLifecycleRawValues) {
        if (candidate == lifecycle)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unknown");
}

QString DaemonResponse::failureMessage() const {
    return message.value_or(QStringLiteral("Unknown error"));
}

std::optional<DaemonResponse> decodeDaemonResponse(const QByteArray& utf8) {
    return readOrNullopt([&] { return readDaemonResponse(utf8); });
}

std::optional<StableIdResponse> decodeStableIdResponse(const QByteArray& utf8) {
    return readOrNullopt([&] { return readStableIdResponse(utf8); });
}

std::optional<DaemonStatus> decodeDaemonStatus(const QByteArray& utf8) {
    return readOrNullopt([&] { return daemonStatusFrom(JsonReader(utf8, "DaemonStatus")); });
}

std::optional<DaemonEvent> decodeDaemonEvent(const QByteArray& utf8) {
    return readOrNullopt([&] { return daemonEventFrom(JsonReader(utf8, "DaemonEvent")); });
}

DaemonResponse readDaemonResponse(const QByteArray& utf8) {
    return daemonResponseFrom(JsonReader(utf8, "DaemonResponse"));
}

StableIdResponse readStableIdResponse(const QByteArray& utf8) {
    return stableIdResponseFrom(JsonReader(utf8, "StableIdResponse"));
}

nlohmann::json encodeDaemonStatus(const DaemonStatus& status) {
    nlohmann::json object = nlohmann::json::object();
    object["state"] = status.state.toStdString();
    putIfPresent(object, "dns_active", status.dnsActive);
    putIfPresent(object, "tampered", status.tampered);
    putIfPresent(object, "manually_disabled", status.manuallyDisabled);
    putIfPresent(object, "captive_portal", status.captivePortal);
    putIfPresent(object, "tailscale_blocking_captive", status.tailscaleBlockingCaptive);
    putIfPresent(object, "profile_name", status.profileName);
    putIfPresent(object, "server", status.server);
    putIfPresent(object, "uptime_secs", status.uptimeSecs);
    putIfPresent(object, "last_heartbeat", status.lastHeartbeat);
    putIfPresent(object, "update_available", status.updateAvailable);
    putIfPresent(object, "member_type", status.memberType);
    putIfPresent(object, "config_code", status.configCode);
    putIfPresent(object, "transition_id", status.transitionId);
    putIfPresent(object, "update_channel", status.updateChannel);
    putIfPresent(object, "update_status", status.updateStatus);
    putIfPresent(object, "update_release_notes", status.updateReleaseNotes);
    putIfPresent(object, "last_update_check", status.lastUpdateCheck);
    putIfPresent(object, "next_update_check", status.nextUpdateCheck);
    putIfPresent(object, "auto_install", status.autoInstall);
    putIfPresent(object, "update_mandatory", status.updateMandatory);
    return object;
}

nlohmann::json encodeDaemonEvent(const DaemonEvent& event) {
    nlohmann::json object = nlohmann::json::object();
    putIfPresent(object, "event", event.event);
    putIfPresent(object, "detail", event.detail);
    putIfPresent(object, "transition_id", event.transitionId);
    putIfPresent(object, "mandatory", event.mandatory);
    return object;
}

nlohmann::json encodeDaemonResponse(const DaemonResponse& response) {
    nlohmann::json object = nlohmann::json::object();
    putIfPresent(object, "result", response.result);
    putIfPresent(object, "message", response.message);
    putIfPresent(object, "status", response.status);
    putIfPresent(object, "transition_id", response.transitionId);
    return object;
}

nlohmann::json encodeStableIdResponse(const StableIdResponse& response) {
    nlohmann::json object = nlohmann::json::object();
    putIfPresent(object, "result", response.result);
    putIfPresent(object, "stable_device_id", response.stableDeviceId);
    putIfPresent(object, "message", response.message);
    return object;
}

DaemonMessage classifyDaemonLine(const QByteArray& utf8) {
    const std::optional<JsonReader> line =
        readOrNullopt([&] { return JsonReader(utf8, "DaemonLine"); });
    if (!line)
        return {};
    // Every event key is optional, so any object reads as an event record: the presence of
    // "event" is what makes the line an event. Only then is the line tried as a status.
    DaemonMessage message;
    std::optional<DaemonEvent> event = readOrNullopt([&] { return daemonEventFrom(*line); });
    if (event && event->event) {
        message.event = std::move(event);
        return message;
    }
    message.status = readOrNullopt([&] { return daemonStatusFrom(*line); });
    return message;
}

} // namespace kindrel
