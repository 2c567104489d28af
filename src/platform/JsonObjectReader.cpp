/*
 * Parses bytes into a JSON object and hands out its members with strict type checks. The
 * constructor rejects anything but an object, so the getters can look keys up directly. They all
 * go through value(), which makes an absent key look like a null one, and report problems through
 * fail(). The required string and integer getters build on their optional counterparts.
 */
#include "platform/JsonObjectReader.h"

#include <limits>

namespace kindrel {

namespace {

const nlohmann::json& nullValue() {
    static const nlohmann::json null;
    return null;
}

} // namespace

// The record name is kept as a bare pointer, so it must outlive the reader; a string literal does.
JsonObjectReader::JsonObjectReader(const QByteArray& utf8, const char* record)
    : m_record(record) {
    try {
        m_object = nlohmann::json::parse(utf8.cbegin(), utf8.cend());
    } catch (const nlohmann::json::parse_error& error) {
        // Translated so that callers need to catch only JsonReadError.
        throw JsonReadError(std::string(record) + ": the data is not valid JSON (" + error.what() +
                            ")");
    }
    if (!m_object.is_object())
        throw JsonReadError(std::string(record) + ": the data is not a JSON object");
}

const nlohmann::json& JsonObjectReader::value(const char* key) const {
    // The static null gives absent keys something to refer to, so a reference can be returned
    // without copying.
    const auto found = m_object.find(key);
    return found == m_object.end() ? nullValue() : *found;
}

void JsonObjectReader::fail(const char* key, const char* problem) const {
    throw JsonReadError(std::string(m_record) + ": key \"" + key + "\" " + problem);
}

std::optional<QString> JsonObjectReader::optionalString(const char* key) const {
    const nlohmann::json& found = value(key);
    if (found.is_null())
        return std::nullopt;
    if (!found.is_string())
        fail(key, "is not a string");
    return QString::fromStdString(found.get_ref<const std::string&>());
}

QString JsonObjectReader::string(const char* key) const {
    if (std::optional<QString> text = optionalString(key))
        return *text;
    // Reached only for an absent or null key: a wrong type has already thrown in optionalString(),
    // and an empty string counts as present.
    fail(key, "is missing");
}

std::optional<qint64> JsonObjectReader::optionalInteger(const char* key) const {
    const nlohmann::json& found = value(key);
    if (found.is_null())
        return std::nullopt;
    // The parser stores non-negative integers as unsigned, so the upper bound is checked before
    // converting. 9223372036854775807 passes; 9223372036854775808 fails this test and the next and
    // is refused rather than wrapping to a negative number.
    if (found.is_number_unsigned() &&
        found.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(found.get<std::uint64_t>());
    // Negative integers arrive here. A number such as 5.0 is stored as floating point and is
    // refused, even though it has no fractional part.
    if (found.is_number_integer() && !found.is_number_unsigned())
        return found.get<qint64>();
    fail(key, "is not an integer");
}

qint64 JsonObjectReader::integer(const char* key) const {
    if (std::optional<qint64> number = optionalInteger(key))
        return *number;
    fail(key, "is missing");
}

bool JsonObjectReader::boolean(const char* key) const {
    const nlohmann::json& found = value(key);
    if (found.is_null())
        fail(key, "is missing");
    // Numbers are not converted: 0 and 1 are refused.
    if (!found.is_boolean())
        fail(key, "is not a boolean");
    return found.get<bool>();
}

} // namespace kindrel
