#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace kindrel {

// Pause between the two requests to the daemon (scaled).
inline constexpr std::chrono::milliseconds kStableDeviceIdRetryDelay{500};

// Asks the daemon for its identifier of this machine; throws when it cannot answer.
using StableDeviceIdQuery = std::function<QCoro::Task<QString>()>;

// This machine's identifier, independent of any pairing. Taken from the credentials file if
// it holds one, else from the daemon (asked a second time after a short pause), else freshly
// generated. Never fails and stores nothing: the pair flow saves what it gets. Logs where the
// value came from, never the value.
QCoro::Task<QString> resolveStableDeviceId(StableDeviceIdQuery askDaemon);

// A new random (version 4) UUID in its canonical upper-case form, 36 characters.
QString generateStableDeviceId();

} // namespace kindrel
