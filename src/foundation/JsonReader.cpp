/*
 * Parses bytes into an nlohmann::json tree and hands out typed values from it without coercing one
 * type into another. Construction runs parseJson and insists on an object, so the accessors can
 * look keys up directly. Each public accessor passes its key and a JsonKind constant to
 * readRequired or readOptional, which pair the lookup with a converter that returns nullopt on a
 * type mismatch. Parse and type failures leave as JsonReadError, built from the record name, key,
 * type names and byte counts, not from the values.
 */
#include "foundation/JsonReader.h"

#include <limits>
#include <string>

namespace kindrel {

namespace {

[[noreturn]] void failToParse(const char* record, const std::string& reason) {
    throw JsonReadError(std::string(record) + ": the data is not valid JSON (" + reason + ")");
}

std::optional<QString> toString(const nlohmann::json& value) {
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<bool> toBool(const nlohmann::json& value) {
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

// The library stores every non-negative integer as unsigned and every negative one as
// signed; a number with a fraction or an exponent, or beyond 64 bits, is floating point.
std::optional<std::int64_t> toI64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto magnitude = value.get<std::uint64_t>();
        // The cast below must fit: 9223372036854775807 passes, while 9223372036854775808 gives
        // nullopt instead of turning negative.
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // is_number_integer is true for unsigned values too, but those have returned above, so only
    // negative integers get through; 1.0 and 1e3 are stored as floating point and rejected.
    if (!value.is_number_integer())
        return std::nullopt;
    return value.get<std::int64_t>();
}

std::optional<std::uint64_t> toU64(const nlohmann::json& value) {
    // -1 is stored as signed and 18446744073709551616 as floating point, so both fail this test.
    if (!value.is_number_unsigned())
        return std::nullopt;
    return value.get<std::uint64_t>();
}

std::optional<double> toDouble(const nlohmann::json& value) {
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

} // namespace

// Sits outside the unnamed namespaces because the header declares it; inside one it would be a
// separate type.
template <typename T> struct JsonKind {
    std::optional<T> (*convert)(const nlohmann::json&);
    const char* expected; // completes "is not ..."
};

namespace {

constexpr JsonKind<QString> kString{&toString, "a string"};
constexpr JsonKind<bool> kBool{&toBool, "a boolean"};
constexpr JsonKind<std::int64_t> kI64{&toI64, "an integer in the signed 64-bit range"};
constexpr JsonKind<std::uint64_t> kU64{&toU64, "an integer in the unsigned 64-bit range"};
constexpr JsonKind<double> kDouble{&toDouble, "a number"};

} // namespace

nlohmann::json parseJson(const QByteArray& utf8, const char* record) {
    // The specific handlers come first: json::exception is the base of both and would otherwise
    // catch them.
    try {
        return nlohmann::json::parse(utf8.cbegin(), utf8.cend());
    } catch (const nlohmann::json::parse_error& error) {
        // The library counts the end of the data as one byte past its last.
        if (error.byte > static_cast<std::size_t>(utf8.size()))
            failToParse(record, "it ends early, after " + std::to_string(utf8.size()) + " bytes");
        failToParse(record, "syntax error at byte " + std::to_string(error.byte));
    } catch (const nlohmann::json::out_of_range&) {
        // A number such as 1e999 is well formed but fits no double, so the library reports it
        // separately from syntax errors.
        failToParse(record, "a number is out of range");
    } catch (const nlohmann::json::exception&) {
        failToParse(record, "it cannot be read");
    }
}

// Keeps the record pointer without copying its text, so the text must outlive the reader. An array
// such as [1] parses but is rejected here.
JsonReader::JsonReader(const QByteArray& utf8, const char* record)
    : m_object(parseJson(utf8, record))
    , m_record(record) {
    if (!m_object.is_object())
        throw JsonReadError(std::string(record) + ": the data is not a JSON object (found " +
                            m_object.type_name() + ")");
}

void JsonReader::fail(const char* key, const std::string& problem) const {
    throw JsonReadError(std::string(m_record) + ": key \"" + key + "\" " + problem);
}

template <typename T>
std::optional<T> JsonReader::readOptional(const char* key, const JsonKind<T>& kind) const {
    const auto found = m_object.find(key);
    // Null has to be filtered out before the conversion, which would reject it as a wrong type.
    if (found == m_object.end() || found->is_null())
        return std::nullopt;
    if (std::optional<T> value = kind.convert(*found))
        return value;
    fail(key, std::string("is not ") + kind.expected + " (found " + found->type_name() + ")");
}

template <typename T> T JsonReader::readRequired(const char* key, const JsonKind<T>& kind) const {
    if (std::optional<T> value = readOptional(key, kind))
        return *value;
    // An empty result can only mean absent or null here, because a wrong type has already thrown
    // in readOptional.
    fail(key, "is missing");
}

QString JsonReader::requiredString(const char* key) const {
    return readRequired(key, kString);
}

std::optional<QString> JsonReader::optionalString(const char* key) const {
    return readOptional(key, kString);
}

bool JsonReader::requiredBool(const char* key) const {
    return readRequired(key, kBool);
}

std::optional<bool> JsonReader::optionalBool(const char* key) const {
    return readOptional(key, kBool);
}

std::int64_t JsonReader::requiredI64(const char* key) const {
    return readRequired(key, kI64);
}

std::optional<std::int64_t> JsonReader::optionalI64(const char* key) const {
    return readOptional(key, kI64);
}

std::uint64_t JsonReader::requiredU64(const char* key) const {
    return readRequired(key, kU64);
}

std::optional<std::uint64_t> JsonReader::optionalU64(const char* key) const {
    return readOptional(key, kU64);
}

double JsonReader::requiredDouble(const char* key) const {
    return readRequired(key, kDouble);
}

std::optional<double> JsonReader::optionalDouble(const char* key) const {
    return readOptional(key, kDouble);
}

} // namespace kindrel
