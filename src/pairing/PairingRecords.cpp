#include "pairing/PairingRecords.h"

#include "platform/JsonReader.h"
#include "platform/JsonWrite.h"

namespace kindrel {

nlohmann::json PairingPreviewRequest::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["code"] = code.toStdString();
    return object;
}

PairingPreviewRequest PairingPreviewRequest::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "PairingPreviewRequest");
    return {reader.requiredString("code")};
}

nlohmann::json PairingPreviewResponse::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["member_name"] = memberName.toStdString();
    object["profile_name"] = profileName.toStdString();
    object["expires_at"] = expiresAt.toStdString();
    return object;
}

PairingPreviewResponse PairingPreviewResponse::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "PairingPreviewResponse");
    return {reader.requiredString("member_name"), reader.requiredString("profile_name"),
            reader.requiredString("expires_at")};
}

nlohmann::json PairDeviceRequest::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["code"] = code.toStdString();
    object["device_token"] = deviceToken.toStdString();
    object["platform"] = platform.toStdString();
    putIfPresent(object, "os_version", osVersion);
    putIfPresent(object, "app_version", appVersion);
    putIfPresent(object, "device_name", deviceName);
    putIfPresent(object, "stable_device_id", stableDeviceId);
    return object;
}

PairDeviceRequest PairDeviceRequest::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "PairDeviceRequest");
    return {reader.requiredString("code"),
            reader.requiredString("device_token"),
            reader.requiredString("platform"),
            reader.optionalString("os_version"),
            reader.optionalString("app_version"),
            reader.optionalString("device_name"),
            reader.optionalString("stable_device_id")};
}

nlohmann::json PairDeviceResponse::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["device_id"] = deviceId;
    object["profile_id"] = profileId;
    putIfPresent(object, "profile_name", profileName);
    object["config_code"] = configCode.toStdString();
    object["doh_url"] = dohUrl.toStdString();
    object["dot_url"] = dotUrl.toStdString();
    object["message"] = message.toStdString();
    putIfPresent(object, "member_type", memberType);
    putIfPresent(object, "device_config_code", deviceConfigCode);
    putIfPresent(object, "device_doh_url", deviceDohUrl);
    return object;
}

PairDeviceResponse PairDeviceResponse::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "PairDeviceResponse");
    return {reader.requiredI64("device_id"),
            reader.requiredI64("profile_id"),
            reader.optionalString("profile_name"),
            reader.requiredString("config_code"),
            reader.requiredString("doh_url"),
            reader.requiredString("dot_url"),
            reader.requiredString("message"),
            reader.optionalString("member_type"),
            reader.optionalString("device_config_code"),
            reader.optionalString("device_doh_url")};
}

nlohmann::json APIErrorResponse::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["error"] = error.toStdString();
    putIfPresent(object, "error_code", errorCode);
    putIfPresent(object, "details", details);
    return object;
}

APIErrorResponse APIErrorResponse::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "APIErrorResponse");
    return {reader.requiredString("error"), reader.optionalString("error_code"),
            reader.optionalString("details")};
}

nlohmann::json MemberProfile::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = id;
    object["first_name"] = firstName.toStdString();
    object["age_group"] = ageGroup.toStdString();
    putIfPresent(object, "family_name", familyName);
    return object;
}

MemberProfile MemberProfile::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "MemberProfile");
    return {reader.requiredI64("id"), reader.requiredString("first_name"),
            reader.requiredString("age_group"), reader.optionalString("family_name")};
}

} // namespace kindrel
