/*
 * Decodes leniently: an unreadable body gives nullopt, while a readable one gives an answer whose
 * keys are read under separate guards, so one bad value does not discard the other.
 */
#include "reporting/HeartbeatAnswer.h"

#include "foundation/JsonReader.h"

#include <cstdint>

namespace kindrel {

std::optional<HeartbeatAnswer> decodeHeartbeatAnswer(const QByteArray& body) {
    const std::optional<JsonReader> answer =
        readOrNullopt([&] { return JsonReader(body, "AppHeartbeatAnswer"); });
    if (!answer)
        return std::nullopt;
    HeartbeatAnswer decoded;
    const std::optional<std::uint64_t> seconds =
        readOrNullopt([&] { return answer->optionalU64("next_heartbeat_in"); });
    // 300 becomes 300.0; 0 leaves the interval empty.
    if (seconds && *seconds >= 1)
        decoded.intervalSeconds = static_cast<double>(*seconds);
    decoded.memberType = readOrNullopt([&] { return answer->optionalString("member_type"); });
    return decoded;
}

} // namespace kindrel
