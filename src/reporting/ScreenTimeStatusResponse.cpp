#include "reporting/ScreenTimeStatusResponse.h"

#include "platform/JsonReader.h"
#include "platform/JsonWrite.h"

namespace kindrel {

nlohmann::json ScreenTimeStatusResponse::encode() const {
    nlohmann::json object = {
        {"is_blocked", isBlocked}, {"is_paused", isPaused}, {"has_limit", hasLimit}};
    putIfPresent(object, "block_reason", blockReason);
    putIfPresent(object, "minutes_remaining", minutesRemaining);
    putIfPresent(object, "seconds_remaining", secondsRemaining);
    putIfPresent(object, "daily_limit_minutes", dailyLimitMinutes);
    putIfPresent(object, "detected_timezone", detectedTimezone);
    return object;
}

ScreenTimeStatusResponse ScreenTimeStatusResponse::decode(const QByteArray& utf8) {
    const JsonReader reader(utf8, "ScreenTimeStatusResponse");
    return {reader.requiredBool("is_blocked"),       reader.optionalString("block_reason"),
            reader.optionalI64("minutes_remaining"), reader.optionalI64("seconds_remaining"),
            reader.requiredBool("is_paused"),        reader.optionalI64("daily_limit_minutes"),
            reader.requiredBool("has_limit"),        reader.optionalString("detected_timezone")};
}

} // namespace kindrel
