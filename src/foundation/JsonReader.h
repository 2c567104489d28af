#pragma once

#include "foundation/JsonReadError.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace kindrel {

// How one type is read (defined beside the reader).
template <typename T> struct JsonKind;

// Parses bytes as one JSON value. A failure throws JsonReadError with a fixed text that names
// `record` and where or how the bytes failed, never the bytes themselves: the library's own
// message quotes what it read, and the bytes may hold a token.
nlohmann::json parseJson(const QByteArray& utf8, const char* record);

// Reads one record from a JSON object, strictly. A key that is absent and a key whose value
// is null mean the same; a required key must be there, an optional one reads as nullopt.
// A value that is there must hold the requested type, or the read throws JsonReadError naming
// the record and the key:
// - string and bool: a JSON string, a JSON true or false;
// - i64: a number without fraction or exponent within the signed 64-bit range;
// - u64: a non-negative number without fraction or exponent, exact up to 2^64-1;
// - double: any JSON number.
// Keys the record does not ask for are ignored.
class JsonReader {
public:
    // Parses the bytes; throws unless they are one JSON object. `record` (a literal) names
    // the record in every error.
    JsonReader(const QByteArray& utf8, const char* record);

    QString requiredString(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    bool requiredBool(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    std::int64_t requiredI64(const char* key) const;
    std::optional<std::int64_t> optionalI64(const char* key) const;
    std::uint64_t requiredU64(const char* key) const;
    std::optional<std::uint64_t> optionalU64(const char* key) const;
    double requiredDouble(const char* key) const;
    std::optional<double> optionalDouble(const char* key) const;

private:
    template <typename T>
    std::optional<T> readOptional(const char* key, const JsonKind<T>& kind) const;
    template <typename T> T readRequired(const char* key, const JsonKind<T>& kind) const;
    [[noreturn]] void fail(const char* key, const std::string& problem) const;

    nlohmann::json m_object;
    const char* m_record;
};

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

// Runs `read` for data whose unreadable parts are ignored: a JsonReadError gives nullopt. A
// read that already returns an optional gives that optional.
template <typename Read> auto readOrNullopt(Read read) {
    using Result = std::invoke_result_t<Read&>;
    using Optional = std::conditional_t<IsOptional<Result>::value, Result, std::optional<Result>>;
    try {
        return Optional(read());
    } catch (const JsonReadError&) {
        return Optional();
    }
}

} // namespace kindrel
