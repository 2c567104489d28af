#pragma once

// The daemon's wire records: what the app sends over the Unix socket and what it reads back.
// Each record lists its fields with their keys once, in fields(), for decoding and encoding
// alike. Decoding is strict: absent and null are the same, a value of the wrong JSON type makes the
// whole record unreadable (nullopt), unknown keys are ignored, 64-bit ids are exact.

#include "foundation/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kindrel {

// Update state; raw values are the daemon's "update_status" strings.
enum class UpdateLifecycle {
    upToDate,
    available,
    downloading,
    readyToInstall,
    installing,
    failed,
    unknown
};

// Unknown strings and absence map to unknown.
UpdateLifecycle updateLifecycleFromRaw(const std::optional<QString>& raw);
QString updateLifecycleRaw(UpdateLifecycle lifecycle);

// Reply to every command except the two queries.
struct DaemonResponse {
    std::optional<QString> result;
    std::optional<QString> message;
    std::optional<QString> status;
    std::optional<std::uint64_t> transitionId;

    static void fields(auto& record, auto&& visit) {
        visit("result", record.result);
        visit("message", record.message);
        visit("status", record.status);
        visit("transition_id", record.transitionId);
    }

    bool isOk() const { return result == QLatin1String("ok"); }
    // "message", or "Unknown error" when absent.
    QString failureMessage() const;
    bool operator==(const DaemonResponse&) const = default;
};

// Reply to "get_stable_device_id".
struct StableIdResponse {
    std::optional<QString> result;
    std::optional<QString> stableDeviceId;
    std::optional<QString> message;

    static void fields(auto& record, auto&& visit) {
        visit("result", record.result);
        visit("stable_device_id", record.stableDeviceId);
        visit("message", record.message);
    }

    bool operator==(const StableIdResponse&) const = default;
};

// Status record, 21 fields; only "state" is required.
struct DaemonStatus {
    QString state;
    std::optional<bool> dnsActive;
    std::optional<bool> tampered;
    std::optional<bool> manuallyDisabled;
    std::optional<bool> captivePortal;
    std::optional<bool> tailscaleBlockingCaptive;
    std::optional<QString> profileName;
    std::optional<QString> server;
    std::optional<std::uint64_t> uptimeSecs;
    std::optional<std::int64_t> lastHeartbeat;
    std::optional<QString> updateAvailable;
    std::optional<QString> memberType;
    std::optional<QString> configCode;
    std::optional<std::uint64_t> transitionId;
    std::optional<QString> updateChannel;
    std::optional<QString> updateStatus;
    std::optional<QString> updateReleaseNotes;
    std::optional<std::int64_t> lastUpdateCheck;
    std::optional<std::int64_t> nextUpdateCheck;
    std::optional<bool> autoInstall;
    std::optional<bool> updateMandatory;

    static void fields(auto& record, auto&& visit) {
        visit("state", record.state);
        visit("dns_active", record.dnsActive);
        visit("tampered", record.tampered);
        visit("manually_disabled", record.manuallyDisabled);
        visit("captive_portal", record.captivePortal);
        visit("tailscale_blocking_captive", record.tailscaleBlockingCaptive);
        visit("profile_name", record.profileName);
        visit("server", record.server);
        visit("uptime_secs", record.uptimeSecs);
        visit("last_heartbeat", record.lastHeartbeat);
        visit("update_available", record.updateAvailable);
        visit("member_type", record.memberType);
        visit("config_code", record.configCode);
        visit("transition_id", record.transitionId);
        visit("update_channel", record.updateChannel);
        visit("update_status", record.updateStatus);
        visit("update_release_notes", record.updateReleaseNotes);
        visit("last_update_check", record.lastUpdateCheck);
        visit("next_update_check", record.nextUpdateCheck);
        visit("auto_install", record.autoInstall);
        visit("update_mandatory", record.updateMandatory);
    }

    bool operator==(const DaemonStatus&) const = default;
};

// Event record, sent only on the subscription. A record without "event" is not an event.
struct DaemonEvent {
    std::optional<QString> event;
    std::optional<QString> detail;
    std::optional<std::uint64_t> transitionId;
    std::optional<bool> mandatory;

    static void fields(auto& record, auto&& visit) {
        visit("event", record.event);
        visit("detail", record.detail);
        visit("transition_id", record.transitionId);
        visit("mandatory", record.mandatory);
    }

    bool operator==(const DaemonEvent&) const = default;
};

// Decoding: nullopt when the bytes are not a JSON object of the record's shape.
std::optional<DaemonResponse> decodeDaemonResponse(const QByteArray& utf8);
std::optional<StableIdResponse> decodeStableIdResponse(const QByteArray& utf8);
std::optional<DaemonStatus> decodeDaemonStatus(const QByteArray& utf8);
std::optional<DaemonEvent> decodeDaemonEvent(const QByteArray& utf8);

// Same, but a failure throws JsonReadError with the reader's message (one-shot replies).
DaemonResponse readDaemonResponse(const QByteArray& utf8);
StableIdResponse readStableIdResponse(const QByteArray& utf8);

// Encoding for the daemon simulator and tests (daemon-to-client direction). Absent fields
// are left out.
nlohmann::json encodeDaemonStatus(const DaemonStatus& status);
nlohmann::json encodeDaemonEvent(const DaemonEvent& event);
nlohmann::json encodeDaemonResponse(const DaemonResponse& response);
nlohmann::json encodeStableIdResponse(const StableIdResponse& response);

// One subscription line, classified: event first, then status, else dropped.
struct DaemonMessage {
    std::optional<DaemonEvent> event;   // set when the line is an event
    std::optional<DaemonStatus> status; // set when the line is a status
};
DaemonMessage classifyDaemonLine(const QByteArray& utf8);

// Commands (client to daemon).
namespace DaemonCommand {
// The three fixed lines, byte for byte, each ending with a line feed.
inline constexpr char kSubscribeLine[] = "{\"command\":\"status\",\"subscribe\":true}\n";
inline constexpr char kStatusLine[] = "{\"command\":\"status\"}\n";
inline constexpr char kStableIdLine[] = "{\"command\":\"get_stable_device_id\"}\n";

nlohmann::json simple(const char* name); // {"command": name}
nlohmann::json setUpdateChannel(const QString& channel);
nlohmann::json setAutoInstall(bool autoInstall);

struct Configure {
    QString configCode;
    qint64 deviceId = 0;
    QString deviceToken;
    QString server;
    QString apiBase;
    QString profileName;
    std::optional<QString> memberType;
    std::optional<QString> stableDeviceId;
    std::optional<QString> deviceConfigCode;
    std::optional<QString> deviceDohUrl;

    static void fields(auto& record, auto&& visit) {
        visit("configCode", record.configCode);
        visit("deviceId", record.deviceId);
        visit("deviceToken", record.deviceToken);
        visit("server", record.server);
        visit("apiBase", record.apiBase);
        visit("profileName", record.profileName);
        visit("memberType", record.memberType);
        visit("stableDeviceId", record.stableDeviceId);
        visit("deviceConfigCode", record.deviceConfigCode);
        visit("deviceDohUrl", record.deviceDohUrl);
    }
};
// {"command": "configure"} with the values' keys; absent optionals are left out.
nlohmann::json configure(const Configure& values);
} // namespace DaemonCommand

// Compact serialisation with a trailing line feed. Throws DaemonError::encodingFailed when a
// string in the command is not valid UTF-8.
QByteArray serializeCommandLine(const nlohmann::json& command);

} // namespace kindrel
