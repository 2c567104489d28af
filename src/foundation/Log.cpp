/*
 * Routes the app's own log messages to stderr as single formatted lines and passes other messages
 * to the handler that was in place before. A Logger registers its category name, then sends text
 * through Qt's message system; once installLogHandler has run, writeAppLineToStderr receives it
 * and appLogLine decides by category whether it is the app's. The name list is shared between
 * threads under a mutex, and the previous handler is held in an atomic.
 */
#include "foundation/Log.h"

#include <QDebug>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kindrel {

namespace {

// The names of the app's categories, as each Logger gave them to its QLoggingCategory. A
// message's context carries that same pointer, which tells the app's messages from Qt's.
struct AppCategoryNames {
    QMutex mutex;
    QList<const char*> names;
};

AppCategoryNames& appCategoryNames() {
    // Built on first use, so a Logger constructed during static initialisation of another source
    // file still finds the list ready.
    static AppCategoryNames registered;
    return registered;
}

bool isAppCategory(const char* name) {
    AppCategoryNames& registered = appCategoryNames();
    QMutexLocker lock(&registered.mutex);
    // Compares addresses, not text: a category with the same spelling at another address does not
    // match.
    return std::find(registered.names.cbegin(), registered.names.cend(), name) !=
           registered.names.cend();
}

// Reverses the mapping in Logger::write: an Error goes out as a Qt warning and comes back here as
// Error.
LogLevel logLevelOf(QtMsgType type) {
    switch (type) {
    case QtWarningMsg:
        return LogLevel::Error;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogLevel::Fault;
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    }
    return LogLevel::Info;
}

std::atomic<QtMessageHandler> handlerBeforeLog{nullptr};

void writeAppLineToStderr(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    const std::optional<QString> line = appLogLine(type, context, message);
    if (!line) {
        handlerBeforeLog.load()(type, context, message);
        return;
    }
    // One write per line: lines from the socket reader thread never interleave with others.
    const QByteArray bytes = line->toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return QStringLiteral("info");
    case LogLevel::Error:
        return QStringLiteral("error");
    case LogLevel::Fault:
        return QStringLiteral("fault");
    }
    return QStringLiteral("info");
}

QString formatLogLine(LogLevel level, const QString& category, const QString& message) {
    // A message never spans lines: embedded line ends would forge or split log entries.
    QString flat = message;
    // Each line end becomes one space, so "a\r\nb" is written with two spaces between a and b.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return logLevelName(level) + QLatin1Char(' ') + category + QStringLiteral(": ") + flat;
}

std::optional<QString> appLogLine(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
    if (!context.category || !isAppCategory(context.category))
        return std::nullopt;
    return formatLogLine(logLevelOf(type), QString::fromLatin1(context.category), message);
}

QtMessageHandler installLogHandler() {
    const QtMessageHandler previous = qInstallMessageHandler(writeAppLineToStderr);
    // Storing our own handler here would make it forward Qt's messages to itself without end.
    if (previous != writeAppLineToStderr) // installed again: Qt's messages keep their handler
        handlerBeforeLog.store(previous);
    return previous;
}

Logger::Logger(const char* category)
    : m_category(category) {
    AppCategoryNames& registered = appCategoryNames();
    QMutexLocker lock(&registered.mutex);
    registered.names.append(m_category.categoryName());
}

void Logger::write(LogLevel level, const QString& message) const {
    const QMessageLogger logger;
    QDebug stream = level == LogLevel::Info    ? logger.info(m_category)
                    : level == LogLevel::Error ? logger.warning(m_category)
                                               : logger.critical(m_category);
    // The text is handed to Qt when the stream is destroyed at the end of this function. Without
    // noquote, QDebug would put the string in quotes and escape it.
    stream.noquote().nospace() << message;
}

void Logger::info(const QString& message) const {
    write(LogLevel::Info, message);
}
void Logger::error(const QString& message) const {
    write(LogLevel::Error, message);
}
void Logger::fault(const QString& message) const {
    write(LogLevel::Fault, message);
}

} // namespace kindrel
