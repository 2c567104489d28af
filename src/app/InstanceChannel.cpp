#include "app/InstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kindrel {

namespace {
constexpr qint64 kMaxRequestBytes = 256;
}

InstanceChannel::InstanceChannel(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler)) {}

QString InstanceChannel::socketPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/kindrel-instance.sock");
}

bool InstanceChannel::listen() {
    if (request("ping"))
        return false;                         // a live instance owns the channel
    QLocalServer::removeServer(socketPath()); // stale socket from an instance that died
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::serveNextConnection);
    return true;
}

void InstanceChannel::serveNextConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            const QString line = QString::fromUtf8(socket->readLine(kMaxRequestBytes)).trimmed();
            socket->write((line == QLatin1String("ping") ? QByteArray("pong") : m_handler(line)) +
                          '\n');
            socket->disconnectFromServer();
        });
    }
}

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
    if (!answer.contains('\n'))
        return std::nullopt;
    return answer.left(answer.indexOf('\n'));
}

} // namespace kindrel
