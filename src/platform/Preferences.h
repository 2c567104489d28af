#pragma once

#include <QString>

#include <optional>

namespace kindrel {

// The per-user preferences store (QSettings, user scope). Every getter distinguishes a
// missing key (nullopt) from a stored value; a value of the wrong type reads as missing.
class Preferences {
public:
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
    // Reads always see every write made so far.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };
};

} // namespace kindrel
