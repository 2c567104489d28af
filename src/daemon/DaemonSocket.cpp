#include "daemon/DaemonSocket.h"

#include "daemon/DaemonTransport.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kindrel {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    return std::exchange(m_fd, -1);
}

void UniqueFd::reset() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

bool writeOnce(int fd, QByteArrayView bytes) {
    ssize_t written;
    do {
        written = ::send(fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    return written == bytes.size();
}

ssize_t readSome(int fd, char* buffer, size_t size) {
    ssize_t count;
    do {
        count = ::read(fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

namespace {

using Clock = std::chrono::steady_clock;

// Between connect attempts while the daemon's listen queue is full: the kernel does not tell
// a waiting socket when room frees up, so the connect is simply tried again.
constexpr std::chrono::milliseconds kFullQueueRetryPause{10};

// Readable for good once stopSocketWaits() has run. Never closed: a thread may still wait on
// it while the process exits.
int stopDescriptor() {
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

std::chrono::milliseconds timeLeft(Clock::time_point deadline) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

} // namespace

SocketWait waitForSocket(int fd, short events, std::optional<std::chrono::milliseconds> timeout,
                         int wakeup) {
    const std::optional<Clock::time_point> deadline =
        timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
    // poll() skips an entry whose descriptor is negative.
    std::array<pollfd, 3> watched{
        {{fd, events, 0}, {stopDescriptor(), POLLIN, 0}, {wakeup, POLLIN, 0}}};
    for (;;) {
        const int waitMs =
            deadline
                ? static_cast<int>(std::min<std::int64_t>(timeLeft(*deadline).count(), INT_MAX))
                : -1;
        const int ready = ::poll(watched.data(), watched.size(), waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return SocketWait::failed;
        if (watched[1].revents != 0 || watched[2].revents != 0)
            return SocketWait::stopped;
        if (watched[0].revents != 0)
            return SocketWait::ready;
        if (deadline && Clock::now() >= *deadline)
            return SocketWait::timedOut;
    }
}

void stopSocketWaits() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopDescriptor(), &one, sizeof one);
}

bool isTrustedDaemonPeer(uid_t peerUid, uid_t ownUid) {
    return peerUid == 0 || peerUid == ownUid;
}

namespace {

// The daemon socket carries the device token, so only a daemon run by root or by this user
// may be on the other end.
bool peerIsTrusted(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        log::daemonClient.error(
            QStringLiteral("Refusing daemon socket: peer credentials unavailable (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!isTrustedDaemonPeer(credentials.uid, ::geteuid())) {
        log::daemonClient.error(
            QStringLiteral("Refusing daemon socket: peer uid %1 is neither root nor this user")
                .arg(credentials.uid));
        return false;
    }
    return true;
}

// Connects the non-blocking socket, waiting until the deadline while the daemon's listen
// queue is full. True once connected.
bool connectBefore(int fd, const sockaddr_un& address, Clock::time_point deadline, int wakeup) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno == EINPROGRESS) {
            if (waitForSocket(fd, POLLOUT, timeLeft(deadline), wakeup) != SocketWait::ready)
                return false;
            int error = 0;
            socklen_t length = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        if (errno != EAGAIN)
            return false;
        // The listen queue is full. A wait on no socket is a pause that stops like any other.
        const std::chrono::milliseconds left = timeLeft(deadline);
        if (left.count() == 0 || waitForSocket(-1, 0, std::min(left, kFullQueueRetryPause),
                                               wakeup) != SocketWait::timedOut)
            return false;
    }
}

bool setBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

std::optional<int> connectSocket(const QString& path, int wakeup) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toUtf8();
    // The path and its terminating zero must fit whole: a shortened path would name another
    // socket. An embedded zero byte would shorten it the same way.
    if (encoded.isEmpty() || encoded.contains('\0') ||
        encoded.size() + 1 > static_cast<qsizetype>(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));

    // Non-blocking, so that a full listen queue cannot hold the thread past the deadline or
    // past a stop. Once connected the descriptor blocks again: every read that follows first
    // waits for it in waitForSocket().
    const Clock::time_point deadline = Clock::now() + scaled(kConnectTimeout);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isValid())
        return std::nullopt;
    if (!connectBefore(fd.get(), address, deadline, wakeup) || !setBlocking(fd.get()))
        return std::nullopt;
    if (!peerIsTrusted(fd.get()))
        return std::nullopt;
    return fd.release();
}

} // namespace kindrel
