#pragma once

#include "foundation/Log.h"

#include <QMutex>
#include <QStringList>

namespace kindrel {

// Collects every log line while it exists (tests read what the app logged).
// Lines are kept in the stderr format, e.g. "info DaemonClient: Connected to daemon".
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The lines of one category ("AppHeartbeat"), in order.
    QStringList lines(const QString& category) const;
    // How many captured lines equal the given formatted line.
    int count(const QString& formattedLine) const;
    bool contains(const QString& formattedLine) const { return count(formattedLine) > 0; }
    // Index of the first line equal to the given text, or -1.
    int indexOf(const QString& formattedLine) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    LogSink m_previous;
};

} // namespace kindrel
