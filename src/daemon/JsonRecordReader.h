#pragma once

// Strict field access for the daemon's records. Absent and null are the same (nullopt); a
// value of another JSON type throws JsonReadError naming the key. Integers must be JSON
// integers: a fraction, an exponent form the reader stores as floating point, or a negative
// number for an unsigned field is a wrong type.

#include "daemon/DaemonProtocol.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace kindrel {

// Parses bytes as one JSON value; throws JsonReadError with the reader's message.
nlohmann::json parseJson(const QByteArray& utf8);

class JsonRecordReader {
public:
    // Throws JsonReadError unless the value is a JSON object.
    explicit JsonRecordReader(const nlohmann::json& value);

    std::optional<QString> string(const char* key) const;
    std::optional<bool> boolean(const char* key) const;
    std::optional<std::uint64_t> unsignedInteger(const char* key) const;
    std::optional<std::int64_t> signedInteger(const char* key) const;

    // The same, but absence throws JsonReadError too.
    QString requiredString(const char* key) const;

private:
    const nlohmann::json* present(const char* key) const;
    const nlohmann::json& m_object;
};

} // namespace kindrel
