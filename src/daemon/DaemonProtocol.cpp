/*
 * Converts between the daemon's JSON bytes and typed records. The read functions let a reading
 * error through, the decode functions turn it into nullopt, and the encode functions go the other
 * way over the same field lists. classifyDaemonLine() parses a subscription line and tries the
 * result as an event, then as a status.
 */
#include "daemon/DaemonProtocol.h"

#include "foundation/JsonRecord.h"

#include <array>
#include <utility>

namespace kindrel {

namespace {

// Serves both directions. A lifecycle without a row here is written as "unknown", and its string
// is read as unknown; the array size must grow with the rows.
constexpr std::array<std::pair<UpdateLifecycle, const char*>, 7> kLifecycleRawValues{{
    {UpdateLifecycle::upToDate, "up_to_date"},
    {UpdateLifecycle::available, "available"},
    {UpdateLifecycle::downloading, "downloading"},
    {UpdateLifecycle::readyToInstall, "ready_to_install"},
    {UpdateLifecycle::installing, "installing"},
    {UpdateLifecycle::failed, "failed"},
    {UpdateLifecycle::unknown, "unknown"},
}};

} // namespace

UpdateLifecycle updateLifecycleFromRaw(const std::optional<QString>& raw) {
    if (raw) {
        for (const auto& [lifecycle, name] : kLifecycleRawValues) {
            // Compares the whole string, case included: "ready_to_install" matches,
            // "Ready_To_Install" falls through to unknown.
            if (*raw == QLatin1String(name))
                return lifecycle;
        }
    }
    return UpdateLifecycle::unknown;
}

QString updateLifecycleRaw(UpdateLifecycle lifecycle) {
    for (const auto& [candidate, name] : kLifecycleRawValues) {
        if (candidate == lifecycle)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unknown");
}

QString DaemonResponse::failureMessage() const {
    // A message that is present but empty is returned as it is.
    return message.value_or(QStringLiteral("Unknown error"));
}

std::optional<DaemonResponse> decodeDaemonResponse(const QByteArray& utf8) {
    return readOrNullopt([&] { return readDaemonResponse(utf8); });
}

std::optional<StableIdResponse> decodeStableIdResponse(const QByteArray& utf8) {
    return readOrNullopt([&] { return readStableIdResponse(utf8); });
}

std::optional<DaemonStatus> decodeDaemonStatus(const QByteArray& utf8) {
    return readOrNullopt([&] { return readJsonRecord<DaemonStatus>(utf8, "DaemonStatus"); });
}

std::optional<DaemonEvent> decodeDaemonEvent(const QByteArray& utf8) {
    return readOrNullopt([&] { return readJsonRecord<DaemonEvent>(utf8, "DaemonEvent"); });
}

DaemonResponse readDaemonResponse(const QByteArray& utf8) {
    return readJsonRecord<DaemonResponse>(utf8, "DaemonResponse");
}

StableIdResponse readStableIdResponse(const QByteArray& utf8) {
    return readJsonRecord<StableIdResponse>(utf8, "StableIdResponse");
}

nlohmann::json encodeDaemonStatus(const DaemonStatus& status) {
    return writeJsonRecord(status);
}

nlohmann::json encodeDaemonEvent(const DaemonEvent& event) {
    return writeJsonRecord(event);
}

nlohmann::json encodeDaemonResponse(const DaemonResponse& response) {
    return writeJsonRecord(response);
}

nlohmann::json encodeStableIdResponse(const StableIdResponse& response) {
    return writeJsonRecord(response);
}

DaemonMessage classifyDaemonLine(const QByteArray& utf8) {
    // Parsed once; both attempts below read this same object.
    const std::optional<JsonReader> line =
        readOrNullopt([&] { return JsonReader(utf8, "DaemonLine"); });
    if (!line)
        return {};
    // Every event key is optional, so any object reads as an event record: the presence of
    // "event" is what makes the line an event. Only then is the line tried as a status.
    DaemonMessage message;
    std::optional<DaemonEvent> event =
        readOrNullopt([&] { return readJsonRecord<DaemonEvent>(*line); });
    if (event && event->event) {
        // Returning here keeps at most one part set: a line with both "event" and "state" is an
        // event.
        message.event = std::move(event);
        return message;
    }
    // Also reached when an event key has the wrong type: {"event":"x","mandatory":1} fails as an
    // event, then as a status for want of "state", so both parts stay empty.
    message.status = readOrNullopt([&] { return readJsonRecord<DaemonStatus>(*line); });
    return message;
}

} // namespace kindrel
