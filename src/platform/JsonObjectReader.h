#pragma once

#include "platform/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kindrel {

// Reads a record from a JSON object strictly: a required key must be present and not null,
// a present key must hold its type (an integer is a number without a fraction that fits in
// 64 bits), an optional key may be absent or null, other keys are ignored. Every failure
// throws JsonReadError naming the record and the key.
class JsonObjectReader {
public:
    // Parses the bytes; throws when they are not a JSON object.
    JsonObjectReader(const QByteArray& utf8, const char* record);

    QString string(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    qint64 integer(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    bool boolean(const char* key) const;

private:
    // The key's value, or null when absent.
    const nlohmann::json& value(const char* key) const;
    [[noreturn]] void fail(const char* key, const char* problem) const;

    nlohmann::json m_object;
    const char* m_record;
};

} // namespace kindrel
