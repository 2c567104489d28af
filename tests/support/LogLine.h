#pragma once

#include <QString>

namespace kindrel::test {

// A line of the app's log as LogCapture holds it: "<level> <category>: <message>".
inline QString logLine(const char* level, const char* category, const QString& message) {
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(level), QLatin1String(category), message);
}

} // namespace kindrel::test
