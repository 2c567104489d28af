#pragma once

#include "platform/PreferenceKeys.h"

#include <QString>

#include <optional>
#include <type_traits>

namespace kindrel {

// The per-user preferences store (QSettings, user scope). The app reads and writes it through
// the typed keys of PreferenceKeys; the untyped calls below them are what those use, and what
// tests use to see or shape the file as it lies on disk. Every getter distinguishes a missing
// key (nullopt) from a stored value; a value of the wrong type reads as missing. A write of
// the value already stored writes nothing.
class Preferences {
public:
    // The stored value, nullopt when the key is missing or holds another type.
    template <typename T> static std::optional<T> stored(const PreferenceKey<T>& key);
    // The stored value, or the key's fallback.
    template <typename T> static T value(const PreferenceKey<T>& key) {
        return stored(key).value_or(key.fallback);
    }
    template <typename T> static void set(const PreferenceKey<T>& key, const T& value);
    // Stores the value when present, removes the key when absent.
    template <typename T>
    static void set(const PreferenceKey<T>& key, const std::optional<T>& value) {
        if (value)
            set(key, *value);
        else
            remove(key.name);
    }
    template <typename T> static void remove(const PreferenceKey<T>& key) { remove(key.name); }
    template <typename T> static bool contains(const PreferenceKey<T>& key) {
        return contains(key.name);
    }

    static std::optional<QString> string(const QString& key);
    static std::optional<bool> boolean(const QString& key);
    static std::optional<qint64> integer(const QString& key);
    static std::optional<double> real(const QString& key);

    static void setString(const QString& key, const QString& value);
    static void setBoolean(const QString& key, bool value);
    static void setInteger(const QString& key, qint64 value);
    static void setReal(const QString& key, double value);
    // Stores the value when present, removes the key when absent.
    static void setOptionalString(const QString& key, const std::optional<QString>& value);

    static void remove(const QString& key);
    static bool contains(const QString& key);
    // Removes every key (reset, and a clean slate between tests).
    static void clear();

    // Path of the file behind the store.
    static QString filePath();

    // Every write goes to disk at once, unless a Batch is open: then the writes made while it
    // (and any batch around it) is open go to disk together when the outermost one closes.
    // Nothing goes to disk when nothing was written. Reads always see every write made so far.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };
};

template <typename T> std::optional<T> Preferences::stored(const PreferenceKey<T>& key) {
    if constexpr (std::is_same_v<T, QString>)
        return string(key.name);
    else if constexpr (std::is_same_v<T, bool>)
        return boolean(key.name);
    else if constexpr (std::is_same_v<T, qint64>)
        return integer(key.name);
    else {
        static_assert(std::is_same_v<T, double>, "a preference is text, bool, qint64 or double");
        return real(key.name);
    }
}

template <typename T> void Preferences::set(const PreferenceKey<T>& key, const T& value) {
    if constexpr (std::is_same_v<T, QString>)
        setString(key.name, value);
    else if constexpr (std::is_same_v<T, bool>)
        setBoolean(key.name, value);
    else if constexpr (std::is_same_v<T, qint64>)
        setInteger(key.name, value);
    else {
        static_assert(std::is_same_v<T, double>, "a preference is text, bool, qint64 or double");
        setReal(key.name, value);
    }
}

} // namespace kindrel
