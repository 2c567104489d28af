/*
 * Builds a Unix listener with a backlog of 0 and connects non-blocking clients until the kernel
 * refuses one with EAGAIN; from then on a blocking connect has to wait. The client descriptors
 * stay open in m_fillers until makeRoom() drains the queue or the destructor closes them. Setup
 * failures end the process through qFatal.
 */
#include "support/FullListenQueue.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kindrel::test {

namespace {

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toUtf8();
    // The path must be shorter than sun_path, so at least one byte of the zeroed array remains as
    // its terminator.
    Q_ASSERT(encoded.size() < static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return address;
}

} // namespace

FullListenQueue::FullListenQueue(QString path)
    : m_path(std::move(path)) {
    // bind() fails with EADDRINUSE while a file exists at the path.
    QFile::remove(m_path);
    const sockaddr_un address = addressOf(m_path);
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The smallest queue the kernel keeps holds one connection.
    if (::bind(m_listener, target, sizeof address) != 0 || ::listen(m_listener, 0) != 0)
        qFatal("cannot listen on %s: %s", qPrintable(m_path), std::strerror(errno));
    // Connects without waiting until the kernel says there is no more room.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Non-blocking, so a full queue shows up as EAGAIN instead of hanging the constructor.
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(client, target, sizeof address) == 0) {
            m_fillers.push_back(client);
            continue;
        }
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(client);
        if (error == EAGAIN)
            return;
        qFatal("cannot fill the listen queue of %s: %s", qPrintable(m_path), std::strerror(error));
    }
    qFatal("the listen queue of %s never filled", qPrintable(m_path));
}

FullListenQueue::~FullListenQueue() {
    for (const int client : m_fillers)
        ::close(client);
    ::close(m_listener);
    QFile::remove(m_path);
}

void FullListenQueue::makeRoom() {
    // Connections leave the queue in order of arrival, so one accept per filler takes out the
    // fillers ahead of a connect that was waiting.
    for (const int client : m_fillers) {
        if (const int accepted = acceptNext(); accepted >= 0)
            ::close(accepted);
        ::close(client);
    }
    m_fillers.clear();
}

int FullListenQueue::acceptNext(int timeoutMs) {
    pollfd incoming{m_listener, POLLIN, 0};
    if (::poll(&incoming, 1, timeoutMs) != 1)
        return -1;
    return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace kindrel::test
