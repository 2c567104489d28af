/*
 * Collects log lines for whichever capture is innermost, with one static message handler serving
 * them all. Captures form a chain through m_outer, and a process-wide record under its own mutex
 * tells the handler which one collects and where other messages go. Since each destructor restores
 * what its constructor found, captures must end in the reverse order of their creation.
 */
#include "foundation/LogCapture.h"

#include <QMutexLocker>

namespace kindrel {

namespace {

// Which capture collects, and where the other messages go.
struct CaptureStack {
    QMutex mutex;
    LogCapture* innermost = nullptr;
    // Needed because a nested capture's m_previousHandler is handleMessage itself; forwarding
    // there would call the same function again without end.
    QtMessageHandler belowCaptures = nullptr; // the handler before the outermost capture
};

CaptureStack& captureStack() {
    static CaptureStack stack;
    return stack;
}

} // namespace

LogCapture::LogCapture() {
    CaptureStack& stack = captureStack();
    // Held over the whole switch: a message from another thread that reaches the new handler early
    // waits here until belowCaptures and innermost are set.
    QMutexLocker lock(&stack.mutex);
    m_outer = stack.innermost;
    m_previousHandler = qInstallMessageHandler(&LogCapture::handleMessage);
    if (!m_outer)
        stack.belowCaptures = m_previousHandler;
    stack.innermost = this;
}

LogCapture::~LogCapture() {
    CaptureStack& stack = captureStack();
    QMutexLocker lock(&stack.mutex);
    // belowCaptures stays set, so a handler call already under way in another thread can still
    // forward its message after the last capture is gone.
    qInstallMessageHandler(m_previousHandler);
    stack.innermost = m_outer;
}

void LogCapture::handleMessage(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
    const std::optional<QString> line = appLogLine(type, context, message);
    CaptureStack& stack = captureStack();
    QtMessageHandler forward = nullptr;
    {
        // Held while appending, so a capture is never destroyed under a line from another thread.
        QMutexLocker lock(&stack.mutex);
        if (line && stack.innermost) {
            stack.innermost->append(*line);
            return;
        }
        // Copied under the lock but called after its release, so the handler below never runs with
        // the stack mutex held.
        forward = stack.belowCaptures;
    }
    forward(type, context, message);
}

void LogCapture::append(const QString& line) {
    QMutexLocker lock(&m_mutex);
    m_lines.append(line);
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::lines(const QString& category) const {
    // The leading space and the trailing colon make the whole category match: " App: " fits "info
    // App: started" but not "info AppHeartbeat: started".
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
