#include "pairing/PairingRecords.h"

#include "platform/JsonObjectReader.h"

namespace kindrel {

namespace {

void put(nlohmann::json& object, const char* key, const QString& value) {
    object[key] = value.toStdString();
}

void put(nlohmann::json& object, const char* key, const std::optional<QString>& value) {
    if (value)
        put(object, key, *value);
}

} // namespace

nlohmann::json PairingPreviewRequest::encode() const {
    nlohmann::json object = nlohmann::json::object();
    put(object, "code", code);
    return object;
}

PairingPreviewRequest PairingPreviewRequest::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "PairingPreviewRequest");
    return {reader.string("code")};
}

nlohmann::json PairingPreviewResponse::encode() const {
    nlohmann::json object = nlohmann::json::object();
    put(object, "member_name", memberName);
    put(object, "profile_name", profileName);
    put(object, "expires_at", expiresAt);
    return object;
}

PairingPreviewResponse PairingPreviewResponse::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "PairingPreviewResponse");
    return {reader.string("member_name"), reader.string("profile_name"),
            reader.string("expires_at")};
}

nlohmann::json PairDeviceRequest::encode() const {
    nlohmann::json object = nlohmann::json::object();
    put(object, "code", code);
    put(object, "device_token", deviceToken);
    put(object, "platform", platform);
    put(object, "os_version", osVersion);
    put(object, "app_version", appVersion);
    put(object, "device_name", deviceName);
    put(object, "stable_device_id", stableDeviceId);
    return object;
}

PairDeviceRequest PairDeviceRequest::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "PairDeviceRequest");
    return {reader.string("code"),
            reader.string("device_token"),
            reader.string("platform"),
            reader.optionalString("os_version"),
            reader.optionalString("app_version"),
            reader.optionalString("device_name"),
            reader.optionalString("stable_device_id")};
}

nlohmann::json PairDeviceResponse::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["device_id"] = deviceId;
    object["profile_id"] = profileId;
    put(object, "profile_name", profileName);
    put(object, "config_code", configCode);
    put(object, "doh_url", dohUrl);
    put(object, "dot_url", dotUrl);
    put(object, "message", message);
    put(object, "member_type", memberType);
    put(object, "device_config_code", deviceConfigCode);
    put(object, "device_doh_url", deviceDohUrl);
    return object;
}

PairDeviceResponse PairDeviceResponse::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "PairDeviceResponse");
    return {reader.integer("device_id"),
            reader.integer("profile_id"),
            reader.optionalString("profile_name"),
            reader.string("config_code"),
            reader.string("doh_url"),
            reader.string("dot_url"),
            reader.string("message"),
            reader.optionalString("member_type"),
            reader.optionalString("device_config_code"),
            reader.optionalString("device_doh_url")};
}

nlohmann::json APIErrorResponse::encode() const {
    nlohmann::json object = nlohmann::json::object();
    put(object, "error", error);
    put(object, "error_code", errorCode);
    put(object, "details", details);
    return object;
}

APIErrorResponse APIErrorResponse::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "APIErrorResponse");
    return {reader.string("error"), reader.optionalString("error_code"),
            reader.optionalString("details")};
}

nlohmann::json MemberProfile::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = id;
    put(object, "first_name", firstName);
    put(object, "age_group", ageGroup);
    put(object, "family_name", familyName);
    return object;
}

MemberProfile MemberProfile::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "MemberProfile");
    return {reader.integer("id"), reader.string("first_name"), reader.string("age_group"),
            reader.optionalString("family_name")};
}

} // namespace kindrel
