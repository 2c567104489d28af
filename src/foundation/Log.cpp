#include "foundation/Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace kindrel {

namespace {

// Log lines may come from the socket reader thread as well as the main thread.
QMutex& sinkMutex() {
    static QMutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

void writeToStderr(LogLevel level, const QString& category, const QString& message) {
    const QByteArray line = formatLogLine(level, category, message).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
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
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return logLevelName(level) + QLatin1Char(' ') + category + QStringLiteral(": ") + flat;
}

LogSink installLogSink(LogSink sink) {
    QMutexLocker lock(&sinkMutex());
    std::swap(currentSink(), sink);
    return sink;
}

void Logger::write(LogLevel level, const QString& message) const {
    const QString category = QString::fromLatin1(m_category);
    QMutexLocker lock(&sinkMutex());
    if (currentSink())
        currentSink()(level, category, message);
    else
        writeToStderr(level, category, message);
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
