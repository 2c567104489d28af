#pragma once

#include "platform/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kindrel {

// The bodies pairing exchanges with the backend. Each record converts in both directions:
// encode() gives the compact JSON object with absent optionals left out (never null);
// decode() reads strictly and throws JsonReadError with the reader's message.

// Body of the preview request.
struct PairingPreviewRequest {
    QString code;

    nlohmann::json encode() const;
    static PairingPreviewRequest decode(const QByteArray& utf8);
};

// Answer to the preview: whom the code would pair with.
struct PairingPreviewResponse {
    QString memberName;
    QString profileName;
    QString expiresAt; // text, not parsed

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

    nlohmann::json encode() const;
    static PairDeviceResponse decode(const QByteArray& utf8);
    bool operator==(const PairDeviceResponse&) const = default;
};

// Body of some error answers of the pair request.
struct APIErrorResponse {
    QString error;
    std::optional<QString> errorCode;
    std::optional<QString> details;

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

    nlohmann::json encode() const;
    static MemberProfile decode(const QByteArray& utf8);
    bool operator==(const MemberProfile&) const = default;
};

} // namespace kindrel
