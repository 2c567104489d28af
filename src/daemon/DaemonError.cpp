/*
 * Makes the daemon link's errors: each factory pairs a kind that code can branch on with the text
 * for what(). The constructor is private, so callers go through the factories, of which
 * commandFailed() alone takes its text from outside.
 */
#include "daemon/DaemonError.h"

namespace kindrel {

// The text is held as UTF-8, which description() converts back.
DaemonError::DaemonError(Kind kind, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind) {}

DaemonError DaemonError::commandFailed(const QString& message) {
    return DaemonError(Kind::commandFailed, message);
}

DaemonError DaemonError::connectionFailed() {
    return DaemonError(Kind::connectionFailed, QStringLiteral("Cannot connect to daemon"));
}

DaemonError DaemonError::encodingFailed() {
    return DaemonError(Kind::encodingFailed, QStringLiteral("Failed to encode command"));
}

DaemonError DaemonError::decodingFailed() {
    return DaemonError(Kind::decodingFailed, QStringLiteral("Failed to decode response"));
}

DaemonError DaemonError::writeFailed() {
    return DaemonError(Kind::writeFailed, QStringLiteral("Failed to send command"));
}

DaemonError DaemonError::readFailed() {
    return DaemonError(Kind::readFailed, QStringLiteral("Failed to read response"));
}

} // namespace kindrel
