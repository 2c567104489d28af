/*
 * Accepts connections on the loopback address, reads one request from each, asks the handler for a
 * reply and carries it out, scripted faults included. acceptPending() passes each connection to
 * serve(), which feeds a parser on every read until it completes or fails. The reply then waits
 * for its gate, if it has one, then for its delay, and ends in act(). Callbacks that outlast a
 * call use the socket as their context, so they lapse when it is deleted. Sockets belong to the
 * listening server, which is why close() can find and end them.
 */
#include "HttpServer.h"

#include "HttpRequestParser.h"
#include "ReplyGate.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <memory>

namespace kindrel {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // Keeps the status line well formed for codes not listed: 418 is sent as "418 Status".
    default:
        return "Status";
    }
}

// A handler's own values for these headers are dropped, because head() writes both itself and a
// second, different length would leave the client unsure where the body ends.
bool isManagedByServer(const QByteArray& name) {
    return name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
           name.compare("Connection", Qt::CaseInsensitive) == 0;
}

// Status line and headers; the announced length is always the whole body's.
QByteArray head(const HttpServer::Reply& reply) {
    QByteArray text =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        if (!isManagedByServer(name))
            text += name + ": " + value + "\r\n";
    }
    // For a partial reply with a 100-byte body of which 40 are sent, this still says 100; that is
    // how the client can tell the body was cut off.
    text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text;
}

void act(QTcpSocket* socket, const HttpServer::Reply& reply) {
    using Mode = HttpServer::Reply::Mode;
    switch (reply.mode) {
    case Mode::respond:
        socket->write(head(reply) + reply.body);
        socket->disconnectFromHost(); // after the pending bytes are written
        break;
    case Mode::partialBodyThenDrop:
        // left() stops at the end of the body, so a count larger than the body sends all of it.
        socket->write(head(reply) + reply.body.left(reply.partialBodyBytes));
        socket->disconnectFromHost();
        break;
    case Mode::dropConnection:
        // Unlike disconnectFromHost(), abort() closes at once and discards anything still waiting
        // to be written.
        socket->abort();
        break;
    case Mode::neverAnswer:
        // The socket stays open until the client leaves or close() aborts it.
        break;
    }
}

HttpServer::Reply errorReply(int status) {
    return HttpServer::Reply::text(status, reasonPhrase(status) + '\n');
}

// Answers a request that could not be read. The client may still be sending it; closing at
// once would reset the connection and could destroy the answer before the client reads it,
// so the rest is read and dropped until the client closes or a moment has passed.
void refuse(QTcpSocket* socket, int status) {
    const HttpServer::Reply reply = errorReply(status);
    socket->write(head(reply) + reply.body);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
    // With the socket as context, the timer is cancelled if the client closes first and the socket
    // is deleted.
    QTimer::singleShot(std::chrono::milliseconds(250), socket,
                       [socket] { socket->disconnectFromHost(); });
}

// The timer's callback captures its own copy of the reply, since the caller's is gone by the time
// it fires. A delay of zero acts immediately, within the same call.
void actAfterDelay(QTcpSocket* socket, const HttpServer::Reply& reply) {
    if (reply.delay.count() > 0 && reply.mode != HttpServer::Reply::Mode::neverAnswer)
        QTimer::singleShot(reply.delay, socket, [socket, reply] { act(socket, reply); });
    else
        act(socket, reply);
}

} // namespace

QByteArray HttpServer::Request::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one that is absent, which header() cannot. The
// parser relies on this to refuse an empty Content-Length instead of taking it for no body.
bool HttpServer::Request::hasHeader(QByteArrayView name) const {
    for (const auto& header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpServer::Reply HttpServer::Reply::json(int status, QByteArray body) {
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
}

HttpServer::Reply HttpServer::Reply::text(int status, QByteArray body) {
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    reply.body = std::move(body);
    return reply;
}

HttpServer::Reply HttpServer::Reply::neverAnswer() {
    Reply reply;
    reply.mode = Mode::neverAnswer;
    return reply;
}

HttpServer::Reply HttpServer::Reply::dropConnection() {
    Reply reply;
    reply.mode = Mode::dropConnection;
    return reply;
}

// Takes the whole body, not just the part to send, because the announced length comes from it. The
// content type is JSON, as set by json().
HttpServer::Reply HttpServer::Reply::partialBodyThenDrop(int status, QByteArray body,
                                                         qsizetype sentBytes) {
    Reply reply = json(status, std::move(body));
    reply.mode = Mode::partialBodyThenDrop;
    reply.partialBodyBytes = sentBytes;
    return reply;
}

// Works on a copy, so calls can be chained in either order: a reply with both after() and heldAt()
// keeps its delay and its gate.
HttpServer::Reply HttpServer::Reply::after(std::chrono::milliseconds wait) const {
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

// Keeps only the pointer and takes no ownership, so the gate must still exist when serve() uses
// the reply.
HttpServer::Reply HttpServer::Reply::heldAt(ReplyGate* gate) const {
    Reply reply = *this;
    reply.gate = gate;
    return reply;
}

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler)) {}

HttpServer::~HttpServer() {
    close();
}

// Closing first lets a repeated call replace the earlier server and its connections. The TLS flag
// only decides the scheme in baseUrl().
bool HttpServer::listen(quint16 port) {
    close();
    m_tls = false;
    return listenOn(new QTcpServer(this), port);
}

bool HttpServer::listenTls(const QString& certificatePath, const QString& keyPath, quint16 port) {
    close();
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath);
    if (chain.isEmpty()) {
        m_error = QStringLiteral("no PEM certificate in %1").arg(certificatePath);
        return false;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(keyPath, keyFile.errorString());
        return false;
    }
    const QByteArray keyPem = keyFile.readAll();
    // The file does not say up front which algorithm to ask for, and QSslKey is null when the PEM
    // text does not fit the one given, so RSA is tried first and then EC.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        m_error = QStringLiteral("no PEM RSA or EC private key in %1").arg(keyPath);
        return false;
    }

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto* server = new QSslServer(this);
    server->setSslConfiguration(configuration);
    m_tls = true;
    return listenOn(server, port);
}

// Takes over the server before trying to listen, so that close() can dispose of it on failure and
// m_server ends up null again.
bool HttpServer::listenOn(QTcpServer* server, quint16 port) {
    m_server = server;
    // Emitted once a connection is ready to use: for TLS, after its handshake.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        // Read before close() lets go of the server that holds the message.
        m_error = server->errorString();
        close();
        return false;
    }
    m_error.clear();
    return true;
}

bool HttpServer::isListening() const {
    return m_server && m_server->isListening();
}

quint16 HttpServer::port() const {
    return isListening() ? m_server->serverPort() : 0;
}

// After listening on port 0 this contains the port the system chose. While nothing is listening,
// the port in it is 0.
QString HttpServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

void HttpServer::close() {
    if (!m_server)
        return;
    // Deletion is deferred because close() may be called from inside a handler, while serve() is
    // still using a socket of this server. It also keeps the server valid for the search for its
    // sockets below.
    m_server->close();
    // Open connections are children of the listening server and go with it.
    m_server->deleteLater();
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
        socket->abort();
    m_server = nullptr;
}

void HttpServer::acceptPending() {
    // One signal may stand for several waiting connections. m_server is checked again each time
    // round, since serve() can run the handler at once and the handler may close the server.
    while (m_server && m_server->hasPendingConnections())
        serve(m_server->nextPendingConnection());
}

void HttpServer::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared by the copies of the lambda below, so the parser keeps its partial input between
    // reads and goes away with the connection.
    auto parser = std::make_shared<HttpRequestParser>();
    const auto readSome = [this, socket, parser] {
        if (parser->feed(socket->readAll()) == HttpRequestParser::State::needMore)
            return;
        // Stops reading after the one request, so the handler cannot run twice. It must come
        // before refuse(), which attaches its own readyRead handler to drain the rest.
        socket->disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        if (parser->state() == HttpRequestParser::State::failed) {
            refuse(socket, parser->failureStatus());
            return;
        }
        Request request = parser->request();
        request.peer = socket->peerAddress();
        Reply reply;
        try {
            reply = m_handler(request);
        } catch (const std::exception&) {
            reply = errorReply(500);
        }
        // A reply that will never be sent is not held, so it does not add to the gate's count.
        if (reply.gate && reply.mode != Reply::Mode::neverAnswer) {
            reply.gate->hold();
            Reply opened = reply;
            opened.gate = nullptr;
            // Single-shot, so a second opening does not answer again. If the client leaves first,
            // the reply is dropped but stays in the gate's count. The delay starts at the opening:
            // a gate opened after 200 ms with a 50 ms delay answers after 250 ms.
            connect(
                reply.gate, &ReplyGate::opened, socket,
                [socket, opened] { actAfterDelay(socket, opened); }, Qt::SingleShotConnection);
            return;
        }
        actAfterDelay(socket, reply);
    };
    connect(socket, &QIODevice::readyRead, socket, readSome);
    // Bytes that arrived before the connection above have already had their signal, and a client
    // that has sent its whole request would otherwise wait forever.
    if (socket->bytesAvailable() > 0)
        readSome();
}

} // namespace kindrel
