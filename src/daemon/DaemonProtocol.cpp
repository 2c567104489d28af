#include "daemon/DaemonProtocol.h"

#include "daemon/JsonRecordReader.h"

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

DaemonResponse daemonResponseFrom(const nlohmann::json& value) {
    const JsonRecordReader reader(value);
    DaemonResponse response;
    response.result = reader.string("result");
    response.message = reader.string("message");
    response.status = reader.string("status");
    response.transitionId = reader.unsignedInteger("transition_id");
    return response;
}

StableIdResponse stableIdResponseFrom(const nlohmann::json& value) {
    const JsonRecordReader reader(value);
    StableIdResponse response;
    response.result = reader.string("result");
    response.stableDeviceId = reader.string("stable_device_id");
    response.message = reader.string("message");
    return response;
}

DaemonStatus daemonStatusFrom(const nlohmann::json& value) {
    const JsonRecordReader reader(value);
    DaemonStatus status;
    status.state = reader.requiredString("state");
    status.dnsActive = reader.boolean("dns_active");
    status.tampered = reader.boolean("tampered");
    status.manuallyDisabled = reader.boolean("manually_disabled");
    status.captivePortal = reader.boolean("captive_portal");
    status.tailscaleBlockingCaptive = reader.boolean("tailscale_blocking_captive");
    status.profileName = reader.string("profile_name");
    status.server = reader.string("server");
    status.uptimeSecs = reader.unsignedInteger("uptime_secs");
    status.lastHeartbeat = reader.signedInteger("last_heartbeat");
    status.updateAvailable = reader.string("update_available");
    status.memberType = reader.string("member_type");
    status.configCode = reader.string("config_code");
    status.transitionId = reader.unsignedInteger("transition_id");
    status.updateChannel = reader.string("update_channel");
    status.updateStatus = reader.string("update_status");
    status.updateReleaseNotes = reader.string("update_release_notes");
    status.lastUpdateCheck = reader.signedInteger("last_update_check");
    status.nextUpdateCheck = reader.signedInteger("next_update_check");
    status.autoInstall = reader.boolean("auto_install");
    status.updateMandatory = reader.boolean("update_mandatory");
    return status;
}

DaemonEvent daemonEventFrom(const nlohmann::json& value) {
    const JsonRecordReader reader(value);
    DaemonEvent event;
    event.event = reader.string("event");
    event.detail = reader.string("detail");
    event.transitionId = reader.unsignedInteger("transition_id");
    event.mandatory = reader.boolean("mandatory");
    return event;
}

// Runs a record reader, turning any read failure into nullopt.
template <typename Record>
std::optional<Record> attempt(Record (*from)(const nlohmann::json&), const nlohmann::json& value) {
    try {
        return from(value);
    } catch (const JsonReadError&) {
        return std::nullopt;
    }
}

template <typename Record>
std::optional<Record> attemptBytes(Record (*from)(const nlohmann::json&), const QByteArray& utf8) {
    try {
        return from(parseJson(utf8));
    } catch (const JsonReadError&) {
        return std::nullopt;
    }
}

// Adds the key only when the field is present; absent fields are left out, not written as null.
template <typename T>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        object[key] = value->toStdString();
    else
        object[key] = *value;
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
    return attemptBytes(&daemonResponseFrom, utf8);
}

std::optional<StableIdResponse> decodeStableIdResponse(const QByteArray& utf8) {
    return attemptBytes(&stableIdResponseFrom, utf8);
}

std::optional<DaemonStatus> decodeDaemonStatus(const QByteArray& utf8) {
    return attemptBytes(&daemonStatusFrom, utf8);
}

std::optional<DaemonEvent> decodeDaemonEvent(const QByteArray& utf8) {
    return attemptBytes(&daemonEventFrom, utf8);
}

DaemonResponse readDaemonResponse(const QByteArray& utf8) {
    return daemonResponseFrom(parseJson(utf8));
}

StableIdResponse readStableIdResponse(const QByteArray& utf8) {
    return stableIdResponseFrom(parseJson(utf8));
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
    nlohmann::json value;
    try {
        value = parseJson(utf8);
    } catch (const JsonReadError&) {
        return {};
    }
    // Every event key is optional, so any object reads as an event record: the presence of
    // "event" is what makes the line an event. Only then is the line tried as a status.
    DaemonMessage message;
    std::optional<DaemonEvent> event = attempt(&daemonEventFrom, value);
    if (event && event->event) {
        message.event = std::move(event);
        return message;
    }
    message.status = attempt(&daemonStatusFrom, value);
    return message;
}

} // namespace kindrel
