#include "reporting/ScreenTimeStatusResponse.h"

#include "platform/JsonObjectReader.h"

namespace kindrel {

namespace {

void putOptional(nlohmann::json& object, const char* key, const std::optional<QString>& value) {
    if (value)
        object[key] = value->toStdString();
}

void putOptional(nlohmann::json& object, const char* key, const std::optional<qint64>& value) {
    if (value)
        object[key] = *value;
}

} // namespace

nlohmann::json ScreenTimeStatusResponse::encode() const {
    nlohmann::json object = {
        {"is_blocked", isBlocked}, {"is_paused", isPaused}, {"has_limit", hasLimit}};
    putOptional(object, "block_reason", blockReason);
    putOptional(object, "minutes_remaining", minutesRemaining);
    putOptional(object, "seconds_remaining", secondsRemaining);
    putOptional(object, "daily_limit_minutes", dailyLimitMinutes);
    putOptional(object, "detected_timezone", detectedTimezone);
    return object;
}

ScreenTimeStatusResponse ScreenTimeStatusResponse::decode(const QByteArray& utf8) {
    const JsonObjectReader reader(utf8, "ScreenTimeStatusResponse");
    return {reader.boolean("is_blocked"),
            reader.optionalString("block_reason"),
            reader.optionalInteger("minutes_remaining"),
            reader.optionalInteger("seconds_remaining"),
            reader.boolean("is_paused"),
            reader.optionalInteger("daily_limit_minutes"),
            reader.boolean("has_limit"),
            reader.optionalString("detected_timezone")};
}

} // namespace kindrel
