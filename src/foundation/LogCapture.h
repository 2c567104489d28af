#pragma once

#include "foundation/Log.h"

#include <QMutex>
#include <QStringList>

namespace kindrel {

// Collects the app's log lines while it exists (tests read what the app logged), as the
// message handler on top: the lines are kept in the stderr format, e.g. "info DaemonClient:
// Connected to daemon", and reach no other handler. Messages from Qt's own categories go on to
// the handler that was installed before the outermost capture. Captures nest: the innermost
// one collects.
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
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);
    void append(const QString& line);

    mutable QMutex m_mutex;
    QStringList m_lines;
    LogCapture* m_outer = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace kindrel
