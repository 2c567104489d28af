#pragma once

#include <QByteArrayView>
#include <QString>

namespace kindrel {

// Reading the one request line a second invocation sends on the instance channel.

// The longest request line accepted, its line feed included.
inline constexpr qsizetype kMaxInstanceRequestBytes = 256;

// What the bytes received so far on one connection amount to. A line longer than the bound
// is refused whether it arrives in one read or in many, so the outcome never depends on how
// the peer's writes were split.
struct InstanceRequestRead {
    enum class State { incomplete, complete, tooLong };
    State state = State::incomplete;
    QString line; // complete: the request, white space trimmed (bytes that are not UTF-8 read
                  // as replacement characters and match no request)
};
InstanceRequestRead readInstanceRequest(QByteArrayView received);

// The requests the running instance answers.
struct InstanceRequest {
    enum class Kind { status, activate, showMenu, showPairing, showSettings, showOther, unknown };
    Kind kind = Kind::unknown;
    QString window; // showOther: the window asked for
};
InstanceRequest parseInstanceRequest(const QString& line);

} // namespace kindrel
