#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kindrel {

// What the backend's answer to a heartbeat asks of the app. Each key is read on its own: one
// that is absent or of the wrong type leaves only its own field empty.
struct HeartbeatAnswer {
    // "next_heartbeat_in" when it is a whole number of at least one second; a fraction (even
    // 300.0), a negative number, a string or anything else is no interval.
    std::optional<double> intervalSeconds;
    std::optional<QString> memberType; // "member_type"
};

// nullopt when the body is not a JSON object.
std::optional<HeartbeatAnswer> decodeHeartbeatAnswer(const QByteArray& body);

} // namespace kindrel
