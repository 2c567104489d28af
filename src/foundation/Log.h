#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kindrel {

// Severity of a log line. Info goes to Qt as an info message, Error as a warning and Fault as a
// critical message, so Fault marks the worst conditions but, unlike qFatal, never aborts (only
// QT_FATAL_CRITICALS, set by hand to debug, turns it into an abort, as for any critical).
enum class LogLevel { Info, Error, Fault };

QString logLevelName(LogLevel level);

// One component's log category: a QLoggingCategory named after the component, so Qt's logging
// rules (QT_LOGGING_RULES="Pairing.info=false") apply to it. Messages go through Qt's message
// handler; installLogHandler() makes each of them the line "<level> <category>: <message>".
// The app's loggers are the ones below, which live as long as the program.
class Logger {
public:
    explicit Logger(const char* category);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const QLoggingCategory& category() const { return m_category; }

    void info(const QString& message) const;
    void error(const QString& message) const;
    void fault(const QString& message) const;
    void write(LogLevel level, const QString& message) const;

private:
    QLoggingCategory m_category;
};

// Formats a line the way it appears on stderr, on one line whatever the message holds.
QString formatLogLine(LogLevel level, const QString& category, const QString& message);

// The line a message handler makes of one of the app's messages; nullopt for a message from
// any other category (Qt's own), which keeps Qt's own format.
std::optional<QString> appLogLine(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message);

// Writes the app's lines to stderr, one write per line, and hands every other message to the
// handler that was installed before (Qt's own, which formats it as it always has). The lines
// are formatted here rather than by a message pattern so that QT_MESSAGE_PATTERN cannot change
// them. Returns that previous handler.
QtMessageHandler installLogHandler();

namespace log {
inline const Logger app{"App"};
inline const Logger daemonClient{"DaemonClient"};
inline const Logger keychain{"Keychain"};
inline const Logger pairing{"Pairing"};
inline const Logger appHeartbeat{"AppHeartbeat"};
inline const Logger pushToken{"PushToken"};
inline const Logger screenTime{"ScreenTime"};
inline const Logger menuBarView{"MenuBarView"};
inline const Logger settingsView{"SettingsView"};
inline const Logger pointsOfInterest{"PointsOfInterest"};
} // namespace log

} // namespace kindrel
