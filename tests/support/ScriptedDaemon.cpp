/*
 * Plays the daemon's side of a Unix socket on one listener that serves two modes. Routed
 * connections arrive through the notifier on the event loop, pass from acceptRouted() to
 * readFrom(), and are answered, held or kept as subscribers. serveNext() switches the notifier off
 * and hands the listener to a thread that accepts, runs the script and closes. Those threads share
 * m_received and m_open with the main thread under m_mutex; the routed members are used without a
 * lock, on the event loop's thread. After stop(), listen() can start routed service again.
 */
#include "support/ScriptedDaemon.h"

#include "support/TestTimeouts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QSocketNotifier>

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
// Compared byte for byte in readFrom(): the same JSON with other spacing or key order counts as a
// one-shot command.
const QByteArray kSubscribeLine = QByteArrayLiteral("{\"command\":\"status\",\"subscribe\":true}");
constexpr auto kPauseBetweenChunks = std::chrono::milliseconds(15);

// Text that is not a JSON object, or has no string under "command", gives an empty name, which is
// then looked up like any other.
QString commandName(const QByteArray& line) {
    return QJsonDocument::fromJson(line).object().value(QStringLiteral("command")).toString();
}

void limitBlockingCalls(int fd) {
    timeval limit{};
    // A client that never sends or reads fails its test instead of hanging it.
    limit.tv_sec = kWaitMs / 1000;
    // The rest below a second goes in as microseconds: 2500 ms would give 2 s and 500000 µs.
    limit.tv_usec = (kWaitMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Waits for a client on the listener, at most the suite's wait ceiling; -1 when none came.
int acceptWithin(int listener) {
    pollfd entry{listener, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, kWaitMs);
    } while (ready < 0 && errno == EINTR);
    // A result of 0 means the time ran out; an error or hang-up without POLLIN brings no client
    // either.
    if (ready != 1 || (entry.revents & POLLIN) == 0)
        return -1;
    int fd;
    do {
        // On Linux the accepted socket does not inherit the listener's non-blocking mode, so the
        // script's calls on it block.
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

QByteArray ScriptedDaemon::Connection::readLine() {
    std::array<char, 4096> buffer{};
    qsizetype lineFeed;
    while ((lineFeed = m_buffered.indexOf('\n')) < 0) {
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // End of stream, a timeout and a read error all end here, with the whole buffer as the
        // line.
        if (count <= 0) {
            lineFeed = m_buffered.size();
            break;
        }
        m_buffered.append(buffer.data(), count);
    }
    // With "ab\ncd" buffered, the line is "ab" and "cd" stays for the next call. After an early
    // end, remove() is asked for one byte more than there is and just empties the buffer.
    const QByteArray line = m_buffered.left(lineFeed);
    m_buffered.remove(0, lineFeed + 1);
    // Locked only after the blocking reads, so that received() and wakeScripts() need not wait for
    // a silent client.
    QMutexLocker lock(&m_daemon.m_mutex);
    m_daemon.m_received.append(line);
    return line;
}

void ScriptedDaemon::Connection::write(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        // The kernel may take only part: if 4 of 10 bytes go out, the loop sends the other 6.
        // MSG_NOSIGNAL turns a closed client into an error return, where SIGPIPE would kill the
        // test process.
        const ssize_t written =
            ::send(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes = bytes.sliced(written);
    }
}

void ScriptedDaemon::Connection::writeChunks(const QByteArrayList& chunks) {
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // No pause before the first chunk: three chunks take two pauses, 30 ms.
        if (i > 0)
            std::this_thread::sleep_for(kPauseBetweenChunks);
        write(chunks[i]);
    }
}

bool ScriptedDaemon::Connection::waitForClose() {
    char byte;
    ssize_t count;
    do {
        // One byte is enough to tell: 0 is a close, 1 is unexpected data, -1 a timeout or error.
        // Bytes that readLine() has already buffered are not looked at.
        count = ::read(m_fd, &byte, 1);
    } while (count < 0 && errno == EINTR);
    return count == 0;
}

ScriptedDaemon::ScriptedDaemon(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath)) {}

// The threads use this object's members, and destroying a std::thread that was not joined
// terminates the process, so stop() has to join them here.
ScriptedDaemon::~ScriptedDaemon() {
    stop();
}

bool ScriptedDaemon::listen() {
    if (isListening())
        return true;
    QFile::remove(m_socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = m_socketPath.toUtf8();
    // A path as long as the array is refused too, because the zero-filled address must keep a
    // terminating null byte.
    if (encoded.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    // Non-blocking, so that the routed accept on the event loop never waits.
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return false;
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0) {
        ::close(m_listener);
        // isListening() goes by this value, so the closed descriptor must not stay in it.
        m_listener = -1;
        return false;
    }
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    QObject::connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this,
                     &ScriptedDaemon::acceptRouted);
    return true;
}

// The scripts are joined before the listener is closed, since they poll it by number, and the
// notifier goes before the descriptor it watches. Recorded commands, counters, queued replies and
// the hold setting survive a stop.
void ScriptedDaemon::stop() {
    wakeScripts();
    waitForScripts();
    m_acceptNotifier.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        QFile::remove(m_socketPath);
    }
    const auto connections = m_connections;
    m_connections.clear();
    for (const QPointer<QLocalSocket>& socket : connections) {
        // Null when the client left earlier and deleteLater has already run.
        if (socket) {
            socket->abort();
            delete socket.data();
        }
    }
    m_subscribers.clear();
    m_held.clear();
    m_pending.clear();
}

// Wakes any script still waiting for a client that never came, and any still reading from a
// client that stays connected.
void ScriptedDaemon::wakeScripts() {
    if (m_scripts.empty())
        return;
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);
    // A script takes its descriptor out of m_open under this lock before closing it, so each
    // number here still belongs to its connection. Only the read side is shut, which leaves the
    // script able to write.
    QMutexLocker lock(&m_mutex);
    for (const int fd : std::as_const(m_open))
        ::shutdown(fd, SHUT_RD);
}

void ScriptedDaemon::serveNext(Script script) {
    if (!isListening() && !listen())
        qFatal("cannot listen on %s: %s", qPrintable(m_socketPath), std::strerror(errno));
    // A script waits for its own connection: the event loop must not take it.
    m_acceptNotifier->setEnabled(false);
    // The thread gets its own copy and does not read m_listener, which the main thread changes
    // without a lock.
    const int listener = m_listener;
    m_scripts.emplace_back([this, listener, script = std::move(script)] {
        const int fd = acceptWithin(listener);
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
            // Removed before the close: once closed, the number can be reused, and wakeScripts()
            // would shut down a stranger's socket.
            m_open.remove(fd);
        }
        ::close(fd);
    });
}

void ScriptedDaemon::waitForScripts() {
    // m_mutex must not be held here, as the scripts need it to finish.
    for (std::thread& script : m_scripts)
        script.join();
    m_scripts.clear();
}

QByteArrayList ScriptedDaemon::received() const {
    QMutexLocker lock(&m_mutex);
    return m_received;
}

void ScriptedDaemon::queueReply(const QString& command, const QByteArray& line) {
    m_queued[command].enqueue(line);
}

void ScriptedDaemon::setDefaultReply(const QString& command, const QByteArray& line) {
    m_defaults.insert(command, line);
}

void ScriptedDaemon::setHoldReplies(bool hold) {
    m_hold = hold;
}

void ScriptedDaemon::answerHeld(const QByteArray& line) {
    // Entries whose client has gone are dropped on the way, so one call answers the oldest command
    // that still has a socket.
    while (!m_held.isEmpty()) {
        QPointer<QLocalSocket> socket = m_held.dequeue();
        if (socket) {
            answer(socket, line);
            return;
        }
    }
}

QStringList ScriptedDaemon::commandNames() const {
    QStringList names;
    for (const QByteArray& line : m_commands)
        names.append(commandName(line));
    return names;
}

int ScriptedDaemon::subscriberCount() const {
    int open = 0;
    for (const QPointer<QLocalSocket>& socket : m_subscribers) {
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            ++open;
    }
    return open;
}

int ScriptedDaemon::openConnectionCount() const {
    int open = 0;
    for (const QPointer<QLocalSocket>& socket : m_connections) {
        // Counts sockets that are still closing as well, unlike subscriberCount(), which wants
        // them fully connected.
        if (socket && socket->state() != QLocalSocket::UnconnectedState)
            ++open;
    }
    return open;
}

void ScriptedDaemon::pushRaw(const QByteArray& bytes) {
    for (const QPointer<QLocalSocket>& socket : m_subscribers) {
        if (socket) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void ScriptedDaemon::dropSubscribers() {
    const auto subscribers = m_subscribers;
    m_subscribers.clear();
    for (const QPointer<QLocalSocket>& socket : subscribers) {
        if (socket)
            socket->disconnectFromServer();
    }
}

void ScriptedDaemon::acceptRouted() {
    int fd;
    // One activation may stand for several clients, so this accepts until the non-blocking call
    // finds none left.
    while ((fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        ++m_connectionCount;
        m_connections.append(socket);
        QObject::connect(socket, &QLocalSocket::readyRead, this,
                         [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key here. Without the removal, a later socket at the same
        // address would inherit an unfinished line.
        QObject::connect(socket, &QObject::destroyed, this,
                         [this, socket] { m_pending.remove(socket); });
        // Picks up bytes that are already there; with none, it changes nothing but an empty
        // m_pending entry.
        readFrom(socket);
    }
}

// Only the first line of a connection counts: the subscribe line, or one command.
void ScriptedDaemon::readFrom(QLocalSocket* socket) {
    const QByteArray bytes = socket->readAll();
    // Counted before the first-line check, so bytes after the first line are included.
    m_bytesReceived += bytes.size();
    if (socket->property("firstLineRead").toBool())
        return;
    QByteArray& buffer = m_pending[socket];
    buffer += bytes;
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0)
        return;
    // Chunks "ab" and "c\nd" give the line "abc"; the "d" is dropped with the entry. The line is
    // copied out first because the removal invalidates buffer.
    const QByteArray line = buffer.left(end);
    m_pending.remove(socket);
    socket->setProperty("firstLineRead", true);

    if (line == kSubscribeLine) {
        ++m_subscribeCount;
        m_subscribers.append(socket);
        return;
    }
    m_commands.append(line);
    // Checked before the reply lookup, so a held command uses up no queued reply.
    if (m_hold) {
        m_held.enqueue(socket);
        return;
    }
    const QString name = commandName(line);
    QQueue<QByteArray>& queued = m_queued[name];
    answer(socket, !queued.isEmpty()
                       ? queued.dequeue()
                       : m_defaults.value(name, QByteArrayLiteral("{\"result\":\"ok\"}")));
}

void ScriptedDaemon::answer(QLocalSocket* socket, const QByteArray& line) {
    // Null and empty differ: an empty line that is not null goes out as a bare line feed.
    if (!line.isNull()) {
        socket->write(line + '\n');
        socket->flush();
    }
    // Bytes still waiting to be written are sent before the socket closes.
    socket->disconnectFromServer();
}

} // namespace kindrel::test
