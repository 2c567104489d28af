#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace kindrel {

// The daemon link's error; what() / description() is the user-visible text.
class DaemonError : public std::runtime_error {
public:
    enum class Kind {
        commandFailed,
        connectionFailed,
        encodingFailed,
        decodingFailed,
        writeFailed,
        readFailed
    };

    static DaemonError commandFailed(const QString& message);
    static DaemonError connectionFailed(); // "Cannot connect to daemon"
    static DaemonError encodingFailed();   // "Failed to encode command"
    static DaemonError decodingFailed();   // "Failed to decode response"
    static DaemonError writeFailed();      // "Failed to send command"
    static DaemonError readFailed();       // "Failed to read response"

    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    DaemonError(Kind kind, const QString& description);
    Kind m_kind;
};

} // namespace kindrel
