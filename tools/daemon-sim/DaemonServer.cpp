/*
 * Plays the daemon's side of the socket. Every connection starts as AwaitingCommand; its first
 * non-empty line makes it Done, and a subscription then becomes a Subscriber once its first reply
 * is written. A reply comes from a scripted answer, else from a pending refusal, else from the
 * command handler, and is sent at once or kept while its command is held. The connection table
 * drops a socket when it disconnects, so loops that may close sockets walk a copy of the keys.
 */
#include "DaemonServer.h"

#include <QLocalSocket>

#include <algorithm>
#include <utility>

namespace kindrel::sim {

namespace {

// A missing or non-string name becomes an empty string, and the command still goes on to the
// handler.
std::string commandName(const json& command) {
    const auto found = command.find("command");
    return found != command.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only the JSON value true subscribes; 1 or "true" makes an ordinary one-shot status query.
bool isSubscription(const json& command) {
    const auto subscribe = command.find("subscribe");
    return commandName(command) == "status" && subscribe != command.end() &&
           *subscribe == json(true);
}

} // namespace

DaemonServer::DaemonServer(ReceivedLineLog& log, CommandHandler handler, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_handler(std::move(handler)) {
    connect(&m_server, &QLocalServer::newConnection, this, &DaemonServer::acceptConnections);
}

bool DaemonServer::listen(const QString& path) {
    // Remembered even if listening fails, so that a later attempt can reuse path().
    m_path = path;
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void DaemonServer::stopListening() {
    m_server.close();
    // abort() can emit disconnected at once, and that handler removes the socket from
    // m_connections.
    const auto connections = m_connections.keys();
    for (QLocalSocket* socket : connections)
        socket->abort();
}

void DaemonServer::broadcast(const QByteArray& bytes, bool newline) {
    const auto connections = m_connections.keys();
    for (QLocalSocket* socket : connections) {
        if (m_connections.value(socket, Role::Done) == Role::Subscriber)
            socket->write(newline ? bytes + '\n' : bytes);
    }
}

void DaemonServer::dropSubscriptions() {
    const auto connections = m_connections.keys();
    for (QLocalSocket* socket : connections) {
        if (m_connections.value(socket, Role::Done) == Role::Subscriber) {
            // Set before disconnecting: the socket gets no more broadcasts while it closes, and
            // writing the role afterwards could put a removed socket back into the table.
            m_connections[socket] = Role::Done;
            socket->disconnectFromServer();
        }
    }
}

int DaemonServer::subscriberCount() const {
    return static_cast<int>(
        std::count(m_connections.cbegin(), m_connections.cend(), Role::Subscriber));
}

void DaemonServer::refuseNext(int count, const std::string& message) {
    // Replaces what is left of an earlier count instead of adding to it.
    m_refusals = count;
    m_refusalMessage = message;
}

void DaemonServer::scriptReply(const std::string& command, const QByteArray& bytes) {
    m_scriptedReplies[command] = bytes;
}

void DaemonServer::holdReplies(const std::string& command, bool hold) {
    if (hold) {
        m_heldCommands.insert(command);
        return;
    }
    m_heldCommands.erase(command);
    // The list is emptied and refilled with the replies of other commands, which keep their order.
    // With replies for a, b, a held, releasing a sends two and keeps b. A reply whose socket has
    // been deleted is dropped.
    const QList<HeldReply> held = std::exchange(m_heldReplies, {});
    for (const HeldReply& reply : held) {
        if (reply.command != command) {
            m_heldReplies.append(reply);
        } else if (reply.socket) {
            reply.socket->write(reply.bytes);
            reply.socket->disconnectFromServer();
        }
    }
}

void DaemonServer::acceptConnections() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.insert(socket, Role::AwaitingCommand);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        readLines(socket);
    }
}

void DaemonServer::readLines(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        // canReadLine() guarantees the final line feed, so exactly that byte is cut; other
        // whitespace reaches the log.
        line.chop(1);
        m_log.record(line);
        // Only the first non-empty line of a connection is a command; anything a client writes
        // after it is recorded and otherwise ignored.
        if (!line.trimmed().isEmpty() &&
            m_connections.value(socket, Role::Done) == Role::AwaitingCommand)
            handleFirstLine(socket, line);
    }
}

void DaemonServer::handleFirstLine(QLocalSocket* socket, const QByteArray& line) {
    // Set before the silence check, so a command swallowed by silence isn't answered later, and
    // before the handler runs, so broadcasts made meanwhile skip this socket.
    m_connections[socket] = Role::Done;
    if (m_silent)
        return;
    const json command = json::parse(line.toStdString(), nullptr, false);
    if (command.is_discarded() || !command.is_object()) {
        socket->write(encode(errorReply("Invalid JSON")) + '\n');
        socket->disconnectFromServer();
        return;
    }
    const bool subscription = isSubscription(command);
    // Worked out before the hold is checked: a held command has already taken effect and used up
    // its scripted reply or refusal.
    const QByteArray reply = answer(command, subscription);
    if (!subscription && m_heldCommands.count(commandName(command)) != 0) {
        m_heldReplies.append({commandName(command), socket, reply});
        return;
    }
    // The first status is written before the socket becomes a Subscriber, so no broadcast can
    // precede it.
    socket->write(reply);
    if (subscription)
        m_connections[socket] = Role::Subscriber;
    else
        socket->disconnectFromServer();
}

QByteArray DaemonServer::answer(const json& command, bool subscription) {
    const std::string name = subscription ? "subscribe" : commandName(command);
    // A scripted reply serves once and comes before refusals, so it doesn't use one up. The
    // handler is not called.
    if (const auto scripted = m_scriptedReplies.find(name); scripted != m_scriptedReplies.end()) {
        const QByteArray bytes = scripted->second;
        m_scriptedReplies.erase(scripted);
        return bytes;
    }
    // Status queries and subscriptions pass without lowering the count: after refuseNext(2, ...),
    // a status query between two other commands still leaves both of those refused.
    if (m_refusals > 0 && name != "status" && name != "subscribe") {
        --m_refusals;
        return encode(errorReply(m_refusalMessage)) + '\n';
    }
    return encode(m_handler(command)) + '\n';
}

} // namespace kindrel::sim
