#pragma once

#include <QString>

#include <functional>

namespace kindrel {

// Severity of a log line. Fault marks the worst conditions but, unlike qFatal, never aborts.
enum class LogLevel { Info, Error, Fault };

QString logLevelName(LogLevel level);

// One component's log category. Every line goes out as "<level> <category>: <message>",
// one line per message, on stderr unless a sink (tests) has been installed.
class Logger {
public:
    explicit constexpr Logger(const char* category)
        : m_category(category) {}

    const char* category() const { return m_category; }

    void info(const QString& message) const;
    void error(const QString& message) const;
    void fault(const QString& message) const;
    void write(LogLevel level, const QString& message) const;

private:
    const char* m_category;
};

// Receives every finished log line. Installing a sink returns the one it replaced.
using LogSink = std::function<void(LogLevel, const QString& category, const QString& message)>;
LogSink installLogSink(LogSink sink);

// Formats a line the way it appears on stderr.
QString formatLogLine(LogLevel level, const QString& category, const QString& message);

namespace log {
inline constexpr Logger app{"App"};
inline constexpr Logger daemonClient{"DaemonClient"};
inline constexpr Logger keychain{"Keychain"};
inline constexpr Logger pairing{"Pairing"};
inline constexpr Logger appHeartbeat{"AppHeartbeat"};
inline constexpr Logger pushToken{"PushToken"};
inline constexpr Logger screenTime{"ScreenTime"};
inline constexpr Logger menuBarView{"MenuBarView"};
inline constexpr Logger settingsView{"SettingsView"};
inline constexpr Logger pointsOfInterest{"PointsOfInterest"};
} // namespace log

} // namespace kindrel
