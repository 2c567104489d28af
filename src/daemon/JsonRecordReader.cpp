/*
 * Turns the daemon's JSON into typed values and reports each failure it detects as a
 * JsonReadError. parseJson() makes the value, and a JsonRecordReader wraps it and looks fields up
 * by key. The typed accessors go through present(), which folds absent and null into one case, and
 * then check the stored type before reading it.
 */
#include "daemon/JsonRecordReader.h"

#include <limits>
#include <string>

namespace kindrel {

namespace {

[[noreturn]] void throwTypeMismatch(const char* key, const char* expected,
                                    const nlohmann::json& found) {
    throw JsonReadError(std::string("type mismatch for key \"") + key + "\": expected " + expected +
                        ", found " + found.type_name());
}

} // namespace

// Empty input and bytes left over after the value are parse errors too, so they also end up as
// JsonReadError.
nlohmann::json parseJson(const QByteArray& utf8) {
    try {
        return nlohmann::json::parse(utf8.begin(), utf8.end());
    } catch (const nlohmann::json::exception& error) {
        throw JsonReadError(error.what());
    }
}

// Keeps a reference, not a copy: the value must outlive the reader. Throwing here for a non-object
// means later lookups can rely on having an object.
JsonRecordReader::JsonRecordReader(const nlohmann::json& value)
    : m_object(value) {
    if (!value.is_object())
        throw JsonReadError(std::string("expected a JSON object, found ") + value.type_name());
}

// The pointer leads into the wrapped value and is valid only while that value is unchanged.
const nlohmann::json* JsonRecordReader::present(const char* key) const {
    const auto found = m_object.find(key);
    if (found == m_object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::optional<QString> JsonRecordReader::string(const char* key) const {
    const nlohmann::json* value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwTypeMismatch(key, "string", *value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<bool> JsonRecordReader::boolean(const char* key) const {
    const nlohmann::json* value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throwTypeMismatch(key, "boolean", *value);
    return value->get<bool>();
}

std::optional<std::uint64_t> JsonRecordReader::unsignedInteger(const char* key) const {
    const nlohmann::json* value = present(key);
    if (!value)
        return std::nullopt;
    // The reader keeps non-negative integers as unsigned, exact up to 2^64-1.
    if (!value->is_number_unsigned())
        throwTypeMismatch(key, "unsigned integer", *value);
    return value->get<std::uint64_t>();
}

std::optional<std::int64_t> JsonRecordReader::signedInteger(const char* key) const {
    const nlohmann::json* value = present(key);
    if (!value)
        return std::nullopt;
    // Must come before the general integer test, which is also true for unsigned values.
    // 9223372036854775807 passes, while 9223372036854775808 throws instead of turning negative.
    if (value->is_number_unsigned()) {
        const auto magnitude = value->get<std::uint64_t>();
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonReadError(std::string("value of key \"") + key +
                                "\" does not fit a signed 64-bit integer");
        return static_cast<std::int64_t>(magnitude);
    }
    // For parsed text, only negative integers get past this test; a fraction such as 1.5 throws.
    if (!value->is_number_integer())
        throwTypeMismatch(key, "integer", *value);
    return value->get<std::int64_t>();
}

// An empty string counts as present and is returned; only absent or null throws "not found".
QString JsonRecordReader::requiredString(const char* key) const {
    std::optional<QString> value = string(key);
    if (!value)
        throw JsonReadError(std::string("key \"") + key + "\" not found");
    return *value;
}

} // namespace kindrel
