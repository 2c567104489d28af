#pragma once

// Moves the daemon protocol's bytes. Blocking calls run only on the global thread pool;
// the awaitable wrappers start and finish on the calling (main) thread.
//
// Why threads: each exchange is a short run of blocking calls, each with a deadline of its
// own (a connect that retries while the daemon's listen queue is full, up to kConnectTimeout;
// every read up to kOneShotReceiveTimeout), written once, in order, around poll(). Off the
// main thread they cannot hold up the windows, and stopSocketWaits() still ends every one of
// them at quit. The subscription reader (DaemonSubscription) blocks in the same waits, and
// holds back its next read until the main thread has taken the lines of the last one.

#include "daemon/DaemonProtocol.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace kindrel {

// Receive time-out of each read on a one-shot connection (before scaling).
inline constexpr std::chrono::seconds kOneShotReceiveTimeout{5};
// The longest a connect waits for a daemon whose listen queue is full (before scaling).
inline constexpr std::chrono::seconds kConnectTimeout{5};

// Only a daemon running as root or as this user may serve the socket.
bool isTrustedDaemonPeer(uid_t peerUid, uid_t ownUid);

// Connects a Unix stream socket and checks the peer (root or this user). Returns the
// descriptor, or nullopt (socket failure, path too long for sockaddr_un, connect failure,
// untrusted peer, no room in the daemon's listen queue within kConnectTimeout, or the wait
// stopped: see waitForSocket()). Blocking; any thread.
std::optional<int> connectSocket(const QString& path, int wakeup = -1);

// One request line for one reply line (first line, trimmed), 5 s receive time-out per read
// (scaled). Throws DaemonError. Blocking; never call on the main thread.
QString exchangeLine(const QString& socketPath, const QByteArray& requestLine);

// Runs exchangeLine on the thread pool and resumes on the caller's thread with its result.
QCoro::Task<QString> sendRaw(QString socketPath, QByteArray requestLine);

// Sends the one-shot status query: the daemon's record as of now, or nullopt when the reply
// is no status record. Throws DaemonError for transport failures.
QCoro::Task<std::optional<DaemonStatus>> queryStatus(QString socketPath);

// Serialises the command, sends it and reads a DaemonResponse. Does not look at "result".
// Throws DaemonError for transport failures, JsonReadError when the reply is unreadable.
QCoro::Task<DaemonResponse> sendCommand(QString socketPath, nlohmann::json command);

} // namespace kindrel
