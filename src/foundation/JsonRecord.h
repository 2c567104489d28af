#pragma once

#include "foundation/JsonReader.h"
#include "foundation/JsonWrite.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>

namespace kindrel {

// A wire record lists its fields once, in a static member
//     static void fields(auto& record, auto&& visit) { visit("key", record.member); ... }
// and that one list drives both reading and writing. A field of a plain type is required, a
// std::optional one may be absent or null; fields are read in the order listed, so the first
// key that fails is the one the error names.

template <typename T>
concept JsonSignedWord = std::signed_integral<T> && sizeof(T) == sizeof(std::int64_t);
template <typename T>
concept JsonUnsignedWord = std::unsigned_integral<T> && sizeof(T) == sizeof(std::uint64_t);

// The reader's two accessors for one field type.
template <typename T> struct JsonFieldAccess;

template <> struct JsonFieldAccess<QString> {
    static constexpr auto required = &JsonReader::requiredString;
    static constexpr auto optional = &JsonReader::optionalString;
};

template <> struct JsonFieldAccess<bool> {
    static constexpr auto required = &JsonReader::requiredBool;
    static constexpr auto optional = &JsonReader::optionalBool;
};

template <JsonSignedWord T> struct JsonFieldAccess<T> {
    static constexpr auto required = &JsonReader::requiredI64;
    static constexpr auto optional = &JsonReader::optionalI64;
};

template <JsonUnsignedWord T> struct JsonFieldAccess<T> {
    static constexpr auto required = &JsonReader::requiredU64;
    static constexpr auto optional = &JsonReader::optionalU64;
};

template <> struct JsonFieldAccess<double> {
    static constexpr auto required = &JsonReader::requiredDouble;
    static constexpr auto optional = &JsonReader::optionalDouble;
};

// Visits a record's fields and fills each from the reader, strictly.
class JsonFieldReader {
public:
    explicit JsonFieldReader(const JsonReader& reader)
        : m_reader(reader) {}

    template <typename T> void operator()(const char* key, T& field) const {
        field = (m_reader.*JsonFieldAccess<T>::required)(key);
    }
    template <typename T> void operator()(const char* key, std::optional<T>& field) const {
        field = (m_reader.*JsonFieldAccess<T>::optional)(key);
    }

private:
    const JsonReader& m_reader;
};

// Visits a record's fields and writes each under its key; an absent optional is left out.
class JsonFieldWriter {
public:
    explicit JsonFieldWriter(nlohmann::json& object)
        : m_object(object) {}

    void operator()(const char* key, const QString& field) const {
        m_object[key] = field.toStdString();
    }
    template <typename T> void operator()(const char* key, const T& field) const {
        m_object[key] = field;
    }
    template <typename T> void operator()(const char* key, const std::optional<T>& field) const {
        putIfPresent(m_object, key, field);
    }

private:
    nlohmann::json& m_object;
};

// Reads a record from an object the reader holds; throws JsonReadError as the reader does.
template <typename Record> Record readJsonRecord(const JsonReader& reader) {
    Record record;
    Record::fields(record, JsonFieldReader(reader));
    return record;
}

// Parses the bytes as one JSON object and reads the record; `name` names it in every error.
template <typename Record> Record readJsonRecord(const QByteArray& utf8, const char* name) {
    return readJsonRecord<Record>(JsonReader(utf8, name));
}

// The record as a compact JSON object, absent optionals left out (never null).
template <typename Record> nlohmann::json writeJsonRecord(const Record& record) {
    nlohmann::json object = nlohmann::json::object();
    Record::fields(record, JsonFieldWriter(object));
    return object;
}

} // namespace kindrel
