#include "foundation/LogCapture.h"

#include <QMutexLocker>

namespace kindrel {

LogCapture::LogCapture() {
    m_previous =
        installLogSink([this](LogLevel level, const QString& category, const QString& message) {
            QMutexLocker lock(&m_mutex);
            m_lines.append(formatLogLine(level, category, message));
        });
}

LogCapture::~LogCapture() {
    installLogSink(std::move(m_previous));
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::lines(const QString& category) const {
    const QString tag = QLatin1Char(' ') + category + QStringLiteral(": ");
    QMutexLocker lock(&m_mutex);
    QStringList matching;
    for (const QString& line : m_lines) {
        // "<level> <category>: <message>": the category follows the first space.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space >= 0 && QStringView(line).sliced(space).startsWith(tag))
            matching.append(line);
    }
    return matching;
}

int LogCapture::count(const QString& formattedLine) const {
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_lines.count(formattedLine));
}

int LogCapture::indexOf(const QString& formattedLine) const {
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_lines.indexOf(formattedLine));
}

void LogCapture::clear() {
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace kindrel
