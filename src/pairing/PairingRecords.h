#pragma once

#include "foundation/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kindrel {

// The bodies pairing exchanges with the backend. Each record lists its fields with their JSON
// keys once, in fields(), and converts in both directions through that list: encode() gives
// the compact JSON object with absent optionals left out (never null); decode() reads
// strictly and throws JsonReadError with the reader's message.

// Body of the preview request.
struct PairingPreviewRequest {
    QString code;

    static void fields(auto& record, auto&& visit) { visit("code", record.code); }

    nlohmann::json encode() const;
    static PairingPreviewRequest decode(const QByteArray& utf8);
};

// Answer to the preview: whom the code would pair with.
struct PairingPreviewResponse {
    QString memberName;
    QString profileName;
    QString expiresAt; // text, not parsed

    static void fields(auto& record, auto&& visit) {
        visit("member_name", record.memberName);
        visit("profile_name", record.profileName);
        visit("expires_at", record.expiresAt);
    }

    nlohmann::json encode() const;
    static PairingPreviewResponse decode(const QByteArray& utf8);
    bool operator==(const PairingPreviewResponse&) const = default;
};

// Body of the pair request.
struct PairDeviceRequest {
    QString code;
    QString deviceToken;
    QString platform;
    std::optional<QString> osVersion;
    std::optional<QString> appVersion;
    std::optional<QString> deviceName;
    std::optional<QString> stableDeviceId;

    static void fields(auto& record, auto&& visit) {
        visit("code", record.code);
        visit("device_token", record.deviceToken);
        visit("platform", record.platform);
        visit("os_version", record.osVersion);
        visit("app_version", record.appVersion);
        visit("device_name", record.deviceName);
        visit("stable_device_id", record.stableDeviceId);
    }

    nlohmann::json encode() const;
    static PairDeviceRequest decode(const QByteArray& utf8);
    bool operator==(const PairDeviceRequest&) const = default;
};

// Answer to a successful pair request.
struct PairDeviceResponse {
    qint64 deviceId = 0;
    qint64 profileId = 0;
    std::optional<QString> profileName;
    QString configCode;
    QString dohUrl;
    QString dotUrl;
    QString message;
    std::optional<QString> memberType;
    std::optional<QString> deviceConfigCode;
    std::optional<QString> deviceDohUrl;

    static void fields(auto& record, auto&& visit) {
        visit("device_id", record.deviceId);
        visit("profile_id", record.profileId);
        visit("profile_name", record.profileName);
        visit("config_code", record.configCode);
        visit("doh_url", record.dohUrl);
        visit("dot_url", record.dotUrl);
        visit("message", record.message);
        visit("member_type", record.memberType);
        visit("device_config_code", record.deviceConfigCode);
        visit("device_doh_url", record.deviceDohUrl);
    }

    nlohmann::json encode() const;
    static PairDeviceResponse decode(const QByteArray& utf8);
    bool operator==(const PairDeviceResponse&) const = default;
};

// Body of some error answers of the pair request.
struct APIErrorResponse {
    QString error;
    std::optional<QString> errorCode;
    std::optional<QString> details;

    static void fields(auto& record, auto&& visit) {
        visit("error", record.error);
        visit("error_code", record.errorCode);
        visit("details", record.details);
    }

    nlohmann::json encode() const;
    static APIErrorResponse decode(const QByteArray& utf8);
    bool operator==(const APIErrorResponse&) const = default;
};

// Answer to the member-profile request.
struct MemberProfile {
    qint64 id = 0;
    QString firstName;
    QString ageGroup;
    std::optional<QString> familyName;

    static void fields(auto& record, auto&& visit) {
        visit("id", record.id);
        visit("first_name", record.firstName);
        visit("age_group", record.ageGroup);
        visit("family_name", record.familyName);
    }

    nlohmann::json encode() const;
    static MemberProfile decode(const QByteArray& utf8);
    bool operator==(const MemberProfile&) const = default;
};

} // namespace kindrel
