#include "support/ScriptedSocketServer.h"

#include <QFile>
#include <QMutexLocker>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kindrel::test {

namespace {
constexpr auto kPauseBetweenChunks = std::chrono::milliseconds(15);
}

QByteArray ScriptedSocketServer::Connection::readLine() {
    std::array<char, 4096> buffer{};
    qsizetype lineFeed;
    while ((lineFeed = m_buffered.indexOf('\n')) < 0) {
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            lineFeed = m_buffered.size();
            break;
        }
        m_buffered.append(buffer.data(), count);
    }
    const QByteArray line = m_buffered.left(lineFeed);
    m_buffered.remove(0, lineFeed + 1);
    QMutexLocker lock(&m_server.m_mutex);
    m_server.m_received.append(line);
    return line;
}

void ScriptedSocketServer::Connection::write(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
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
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0)
        qFatal("cannot listen on %s: %s", encoded.constData(), std::strerror(errno));
}

ScriptedSocketServer::~ScriptedSocketServer() {
    // Wakes any script still waiting in accept() for a client that never came.
    ::shutdown(m_listener, SHUT_RDWR);
    waitForScripts();
    ::close(m_listener);
    QFile::remove(m_path);
}

void ScriptedSocketServer::serveNext(Script script) {
    m_scripts.emplace_back([this, script = std::move(script)] {
        int fd;
        do {
            fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return;
        Connection connection(*this, fd);
        script(connection);
        ::close(fd);
    });
}

void ScriptedSocketServer::waitForScripts() {
    for (std::thread& script : m_scripts)
        script.join();
    m_scripts.clear();
}

QByteArrayList ScriptedSocketServer::received() const {
    QMutexLocker lock(&m_mutex);
    return m_received;
}

} // namespace kindrel::test
