/*
 * Serves one-line requests on a local socket and, in request(), sends one as a client. listen()
 * opens the socket; each new connection is checked for its user, given a deadline and read until
 * readInstanceRequest() finds a whole line. That line goes to the handler, whose answer is written
 * back with a line feed before the connection is closed. The serving side is driven by signals and
 * needs a running event loop, while request() blocks in each of its steps.
 */
#include "app/InstanceChannel.h"

#include "app/InstanceRequest.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <sys/socket.h>
#include <unistd.h>

namespace kindrel {

namespace {

// A peer has this long from connecting to send its whole request line.
constexpr std::chrono::seconds kRequestTimeout{3};

// Whether the peer on the connected socket runs as this user. The socket file is owner-only,
// but its directory's permissions are not ours to trust.
bool peerIsThisUser(qintptr fd) {
    // The kernel fills these in for the connected peer, so they do not depend on anything the peer
    // sends. If they cannot be read, the peer is refused like one of another user.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        log::app.error(QStringLiteral("Refusing instance channel peer: credentials unavailable"));
        return false;
    }
    if (credentials.uid != ::geteuid()) {
        log::app.error(QStringLiteral("Refusing instance channel peer: uid %1 is not this user")
                           .arg(credentials.uid));
        return false;
    }
    return true;
}

} // namespace

InstanceChannel::InstanceChannel(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler)) {}

QString InstanceChannel::socketPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/kindrel-instance.sock");
}

bool InstanceChannel::listen() {
    QLocalServer::removeServer(socketPath()); // stale socket from an instance that died
    m_server = new QLocalServer(this);
    // Has to come before listen(), which creates the socket with these permissions.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::serveNextConnection);
    return true;
}

void InstanceChannel::serveNextConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A child of the socket, so it goes when the socket does and cannot fire for a deleted
        // one.
        auto* requestTimeout = new QTimer(socket);
        requestTimeout->setSingleShot(true);
        connect(requestTimeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        requestTimeout->start(scaled(kRequestTimeout));
        // The request is read from what has arrived so far, kept on the socket until its
        // line is complete.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, requestTimeout] {
            // Peeking leaves the bytes in place, so each readyRead sees the line from its start.
            // One byte over the bound is enough: with 257 bytes and no line feed among the first
            // 256, the line is too long however it goes on.
            const InstanceRequestRead read = readInstanceRequest(socket->peek(
                std::min<qint64>(socket->bytesAvailable(), kMaxInstanceRequestBytes + 1)));
            if (read.state == InstanceRequestRead::State::incomplete)
                return;
            // The outcome is settled, so the deadline must not abort the socket while the answer
            // is still going out.
            requestTimeout->stop();
            if (read.state == InstanceRequestRead::State::tooLong) {
                log::app.error(QStringLiteral("Refusing an instance channel request longer than "
                                              "%1 bytes")
                                   .arg(kMaxInstanceRequestBytes));
                socket->abort();
                socket->deleteLater();
                return;
            }
            // Consumes the peeked bytes, so a later readyRead does not find and answer the same
            // line again.
            socket->readAll();
            socket->write(m_handler(read.line) + '\n');
            // Closes only after the pending answer has been written; the disconnected signal then
            // deletes the socket.
            socket->disconnectFromServer();
        });
    }
}

// The time-out bounds each wait, not the whole call: at the default 3000 ms, connecting, writing
// and one wait for the answer can take up to 9 seconds together.
std::optional<QByteArray> InstanceChannel::request(const QByteArray& line, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.readAll();
    }
    // The loop may have ended with part of an answer; without its line feed it counts as none.
    if (!answer.contains('\n'))
        return std::nullopt;
    return answer.left(answer.indexOf('\n'));
}

} // namespace kindrel
