#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kindrel {

class ReplyGate;

// A small HTTP/1.1 server on 127.0.0.1 for the simulators and the tests: plain TCP or TLS,
// one request per connection, each handed to a handler that says how to answer. Besides
// ordinary answers the handler can script the faults a client must survive: a late answer,
// no answer at all, a dropped connection, a body cut off halfway.
class HttpServer : public QObject {
    Q_OBJECT
public:
    // Request bodies above this size are refused with 413 before they are read.
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray target; // as sent: path and query, percent-encoded
        QString path;      // decoded, without the query
        QUrlQuery query;
        Headers headers; // in the order sent, names as sent
        QByteArray body;
        QHostAddress peer;

        // Value of the first header of that name (case-insensitive); empty when absent.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
    };

    struct Reply {
        enum class Mode {
            respond,             // status line, headers, whole body
            neverAnswer,         // keep the connection open and silent until the client leaves
            dropConnection,      // close the connection without a byte of answer
            partialBodyThenDrop, // announce the whole body, send partialBodyBytes of it, close
        };
        Mode mode = Mode::respond;
        int status = 200;
        Headers headers; // Content-Length and Connection are always set by the server
        QByteArray body;
        qsizetype partialBodyBytes = 0;
        std::chrono::milliseconds delay{0}; // wait before acting (every mode but neverAnswer)
        ReplyGate* gate = nullptr; // when set, act only once the gate opens, then after delay

        static Reply json(int status, QByteArray body);
        static Reply text(int status, QByteArray body);
        static Reply neverAnswer();
        static Reply dropConnection();
        static Reply partialBodyThenDrop(int status, QByteArray body, qsizetype sentBytes);
        // The same reply, sent after the given wait.
        Reply after(std::chrono::milliseconds wait) const;
        // The same reply, held until the gate opens.
        Reply heldAt(ReplyGate* gate) const;
    };

    // Called on the server's thread for every complete request.
    using Handler = std::function<Reply(const Request&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Plain HTTP on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    // HTTPS on 127.0.0.1 with the PEM certificate (chain) file and PEM private key file.
    bool listenTls(const QString& certificatePath, const QString& keyPath, quint16 port = 0);

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    QString baseUrl() const;
    // Why listen() or listenTls() failed.
    QString errorString() const { return m_error; }

    // Stops listening and closes every open connection.
    void close();

private:
    bool listenOn(QTcpServer* server, quint16 port);
    void acceptPending();
    void serve(QTcpSocket* socket);

    Handler m_handler;
    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QString m_error;
};

} // namespace kindrel
