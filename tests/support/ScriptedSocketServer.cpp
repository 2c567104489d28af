/*
 * Runs each test script against one accepted client on a thread of its own, while the test's
 * thread goes on using the client. The constructor has the socket listening before it returns, so
 * a client may connect even before serveNext(); it then waits in the backlog. Scripts talk through
 * Connection, and the lines they read collect in m_received, which shares m_mutex with m_open, the
 * set of descriptors the destructor uses to wake blocked reads.
 */
#include "support/ScriptedSocketServer.h"

#include <QFile>
#include <QMutexLocker>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kindrel::test {

namespace {
constexpr auto kPauseBetweenChunks = std::chrono::milliseconds(15);
// How long a script waits for a client to connect, send or close before it gives up: a
// client that never does fails its test instead of hanging it until CTest's limit.
constexpr std::chrono::seconds kScriptTimeout{20};

void limitBlockingCalls(int fd) {
    timeval limit{};
    // These limits end a blocked read or send with an error, which Connection treats like the end
    // of the stream.
    limit.tv_sec = kScriptTimeout.count();
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Waits for a client on the listener, at most kScriptTimeout; -1 when none came.
int acceptWithin(int listener) {
    pollfd entry{listener, POLLIN, 0};
    int ready;
    do {
        // poll() counts in milliseconds, so 20 s becomes 20000. An interrupted wait starts over
        // with the full time.
        ready =
            ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kScriptTimeout).count()));
    } while (ready < 0 && errno == EINTR);
    if (ready != 1 || (entry.revents & POLLIN) == 0)
        return -1;
    int fd;
    do {
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

QByteArray ScriptedSocketServer::Connection::readLine() {
    std::array<char, 4096> buffer{};
    qsizetype lineFeed;
    while ((lineFeed = m_buffered.indexOf('\n')) < 0) {
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Without a line feed the rest of the buffer is the line, possibly empty, and it is
            // recorded all the same.
            lineFeed = m_buffered.size();
            break;
        }
        m_buffered.append(buffer.data(), count);
    }
    const QByteArray line = m_buffered.left(lineFeed);
    // Takes the line feed along: from "ab\ncd" this leaves "cd", which the next call uses before
    // it reads the socket again.
    m_buffered.remove(0, lineFeed + 1);
    QMutexLocker lock(&m_server.m_mutex);
    m_server.m_received.append(line);
    return line;
}

void ScriptedSocketServer::Connection::write(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        // A client that has closed would raise SIGPIPE and end the test process; with MSG_NOSIGNAL
        // the call fails and the remaining bytes are dropped.
        const ssize_t written =
            ::send(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes = bytes.sliced(written);
    }
}

void ScriptedSocketServer::Connection::writeChunks(const QByteArrayList& chunks) {
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(kPauseBetweenChunks);
        write(chunks[i]);
    }
}

bool ScriptedSocketServer::Connection::waitForClose() {
    char byte;
    ssize_t count;
    do {
        count = ::read(m_fd, &byte, 1);
    } while (count < 0 && errno == EINTR);
    // A timeout gives -1 and early data gives 1, so both come out as false.
    return count == 0;
}

ScriptedSocketServer::ScriptedSocketServer(QString path)
    : m_path(std::move(path)) {
    QFile::remove(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = m_path.toUtf8();
    Q_ASSERT(encoded.size() < static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    // A failed socket() needs no check of its own: bind() then fails on the -1 and the test stops
    // in qFatal.
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0)
        qFatal("cannot listen on %s: %s", encoded.constData(), std::strerror(errno));
}

// Waking comes before joining, or the join could last until the scripts' timeouts. The listener is
// closed only after the join, because waiting threads still use its number.
ScriptedSocketServer::~ScriptedSocketServer() {
    // Wakes any script still waiting for a client that never came, and any still reading
    // from a client that stays connected.
    ::shutdown(m_listener, SHUT_RDWR);
    {
        QMutexLocker lock(&m_mutex);
        // The write side stays open, so a woken script can still send what it has left.
        for (const int fd : m_open)
            ::shutdown(fd, SHUT_RD);
    }
    waitForScripts();
    ::close(m_listener);
    QFile::remove(m_path);
}

void ScriptedSocketServer::serveNext(Script script) {
    // The script is moved into the thread's closure, so it lives as long as the thread; whatever
    // it captures by reference must last until waitForScripts() returns.
    m_scripts.emplace_back([this, script = std::move(script)] {
        const int fd = acceptWithin(m_listener);
        if (fd < 0)
            return;
        limitBlockingCalls(fd);
        {
            QMutexLocker lock(&m_mutex);
            m_open.insert(fd);
        }
        Connection connection(*this, fd);
        script(connection);
        {
            QMutexLocker lock(&m_mutex);
            // Must precede the close, after which the number may belong to another file that the
            // destructor would then shut down.
            m_open.remove(fd);
        }
        ::close(fd);
    });
}

void ScriptedSocketServer::waitForScripts() {
    // Joins without holding m_mutex, which each script takes again on its way out.
    for (std::thread& script : m_scripts)
        script.join();
    m_scripts.clear();
}

QByteArrayList ScriptedSocketServer::received() const {
    // Returns a copy made under the lock, so a test may call this while scripts are still reading.
    QMutexLocker lock(&m_mutex);
    return m_received;
}

} // namespace kindrel::test
