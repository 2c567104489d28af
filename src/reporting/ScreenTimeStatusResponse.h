#pragma once

#include "foundation/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kindrel {

// The backend's screen-time record of the paired member. decode() reads strictly (a missing
// required key or a value of the wrong type throws JsonReadError; unknown keys are ignored);
// encode() writes the same keys, absent optionals left out. Both go by fields().
struct ScreenTimeStatusResponse {
    bool isBlocked = false;
    std::optional<QString> blockReason;
    std::optional<qint64> minutesRemaining;
    std::optional<qint64> secondsRemaining;
    bool isPaused = false;
    std::optional<qint64> dailyLimitMinutes;
    bool hasLimit = false;
    std::optional<QString> detectedTimezone;

    static void fields(auto& record, auto&& visit) {
        visit("is_blocked", record.isBlocked);
        visit("block_reason", record.blockReason);
        visit("minutes_remaining", record.minutesRemaining);
        visit("seconds_remaining", record.secondsRemaining);
        visit("is_paused", record.isPaused);
        visit("daily_limit_minutes", record.dailyLimitMinutes);
        visit("has_limit", record.hasLimit);
        visit("detected_timezone", record.detectedTimezone);
    }

    nlohmann::json encode() const;
    static ScreenTimeStatusResponse decode(const QByteArray& utf8);
    bool operator==(const ScreenTimeStatusResponse&) const = default;
};

} // namespace kindrel
