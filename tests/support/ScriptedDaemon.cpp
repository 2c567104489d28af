#include "support/ScriptedDaemon.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace kindrel::test {

namespace {
const QByteArray kSubscribeLine = QByteArrayLiteral("{\"command\":\"status\",\"subscribe\":true}");

QString commandName(const QByteArray& line) {
    return QJsonDocument::fromJson(line).object().value(QStringLiteral("command")).toString();
}
} // namespace

ScriptedDaemon::ScriptedDaemon(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath)) {
    QObject::connect(&m_server, &QLocalServer::newConnection, this, &ScriptedDaemon::accept);
}

ScriptedDaemon::~ScriptedDaemon() {
    stop();
}

bool ScriptedDaemon::listen() {
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath);
}

void ScriptedDaemon::stop() {
    m_server.close();
    QLocalServer::removeServer(m_socketPath);
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>())
        socket->abort();
    m_subscribers.clear();
    m_held.clear();
    m_pending.clear();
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

void ScriptedDaemon::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::readyRead, this,
                         [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, this,
                         [this, socket] { m_pending.remove(socket); });
        readFrom(socket);
    }
}

// Only the first line of a connection counts: the subscribe line, or one command.
void ScriptedDaemon::readFrom(QLocalSocket* socket) {
    if (socket->property("firstLineRead").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0)
        return;
    const QByteArray line = buffer.left(end);
    m_pending.remove(socket);
    socket->setProperty("firstLineRead", true);

    if (line == kSubscribeLine) {
        ++m_subscribeCount;
        m_subscribers.append(socket);
        emit subscribed();
        return;
    }
    m_commands.append(line);
    emit commandReceived(line);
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
    if (!line.isNull()) {
        socket->write(line + '\n');
        socket->flush();
    }
    socket->disconnectFromServer();
}

} // namespace kindrel::test
