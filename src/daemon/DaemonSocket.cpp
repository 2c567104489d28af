#include "daemon/DaemonSocket.h"

#include "daemon/DaemonTransport.h"
#include "platform/Log.h"

#include <cerrno>
#include <cstring>
#include <utility>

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

} // namespace

std::optional<int> connectSocket(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toUtf8();
    // The path and its terminating zero must fit whole: a shortened path would name another
    // socket. An embedded zero byte would shorten it the same way.
    if (encoded.isEmpty() || encoded.contains('\0') ||
        encoded.size() + 1 > static_cast<qsizetype>(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.isValid())
        return std::nullopt;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    if (!peerIsTrusted(fd.get()))
        return std::nullopt;
    return fd.release();
}

} // namespace kindrel
