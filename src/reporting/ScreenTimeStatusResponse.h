#pragma once

#include "platform/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kindrel {

// The backend's screen-time record of the paired member. decode() reads strictly (a missing
// required key or a value of the wrong type throws JsonReadError; unknown keys are ignored);
// encode() writes the same keys, absent optionals left out.
struct ScreenTimeStatusResponse {
    bool isBlocked = false;                  // "is_blocked"
    std::optional<QString> blockReason;      // "block_reason"
    std::optional<qint64> minutesRemaining;  // "minutes_remaining"
    std::optional<qint64> secondsRemaining;  // "seconds_remaining"
    bool isPaused = false;                   // "is_paused"
    std::optional<qint64> dailyLimitMinutes; // "daily_limit_minutes"
    bool hasLimit = false;                   // "has_limit"
    std::optional<QString> detectedTimezone; // "detected_timezone"

    nlohmann::json encode() const;
    static ScreenTimeStatusResponse decode(const QByteArray& utf8);
    bool operator==(const ScreenTimeStatusResponse&) const = default;
};

} // namespace kindrel
