/*
 * Exercises HttpServer with two kinds of client: QNetworkAccessManager for ordinary and TLS
 * exchanges, and a raw socket where the exact bytes or the end of the connection matter. Before
 * each test init() starts a new server whose handler records the request in m_requests and returns
 * m_reply, so a test sets m_reply first, then sends, then inspects both sides. The clients work
 * through signals, so their state changes only while the event loop runs, and waits are written
 * with QTRY_ macros or qWait().
 */
#include "HttpServer.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace kindrel;
using namespace std::chrono_literals;
using Reply = HttpServer::Reply;

// Talks to the server byte by byte, to see exactly what goes over the wire.
class RawClient {
public:
    // Returns before the connection is up. send() may follow at once, since the socket buffers
    // what is written while it is still connecting.
    explicit RawClient(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    }
    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    const QByteArray& received() const { return m_received; }
    bool closed() const { return m_closed; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

class HttpServerTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test and every table row, so recorded requests and a changed
    // reply don't leak into the next one.
    void init() {
        m_requests.clear();
        m_reply = Reply::json(200, "{}");
        // The handler reads m_reply when a request arrives, not when the server is built, so one
        // test can script several different answers in turn.
        m_server = std::make_unique<HttpServer>([this](const HttpServer::Request& request) {
            m_requests.append(request);
            return m_reply;
        });
        QVERIFY2(m_server->listen(), qPrintable(m_server->errorString()));
        QVERIFY(m_server->port() != 0);
    }
    void cleanup() { m_server.reset(); }

    void handsRequestToHandlerAndSendsItsAnswer() {
        m_reply = Reply::json(201, R"({"ok":true})");
        m_reply.headers.append(qMakePair(QByteArray("X-Extra"), QByteArray("yes")));
        QNetworkAccessManager manager;
        // The handler must see the path decoded, "/api/a b", and without the query, which it gets
        // as separate items.
        QNetworkRequest request(QUrl(m_server->baseUrl() + "/api/a%20b?x=1&y=two"));
        request.setRawHeader("Authorization", "Bearer abc");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = manager.post(request, QByteArray(R"({"code":"ABCD"})"));
        QTRY_VERIFY(reply->isFinished());
        reply->deleteLater();

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
        QCOMPARE(reply->rawHeader("X-Extra"), QByteArray("yes"));
        QCOMPARE(m_requests.size(), 1);
        const HttpServer::Request& seen = m_requests.first();
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.path, QStringLiteral("/api/a b"));
        QCOMPARE(seen.query.queryItemValue("y"), QStringLiteral("two"));
        // Sent as "Authorization" and looked up in lower case: header names match regardless of
        // case.
        QCOMPARE(seen.header("authorization"), QByteArray("Bearer abc"));
        QCOMPARE(seen.body, QByteArray(R"({"code":"ABCD"})"));
        QVERIFY(seen.peer.isLoopback());
    }

    // The cuts fall inside a header name and inside the body. Of the 5 bytes announced, "hel"
    // comes with the second piece and "lo" with the third, and only then may the handler run.
    void requestArrivingInPieces() {
        RawClient client(m_server->port());
        client.send("GET /split HTTP/1.1\r\nHost: x\r\nContent-Le");
        // Runs the event loop so that this piece goes out by itself; otherwise the pieces could be
        // merged into one write.
        QTest::qWait(20);
        client.send("ngth: 5\r\n\r\nhel");
        QTest::qWait(20);
        QVERIFY(m_requests.isEmpty());
        client.send("lo");
        // The server closes after answering, so once this holds the whole answer has been received
        // and its end can be checked.
        QTRY_VERIFY(client.closed());
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().body, QByteArray("hello"));
        QVERIFY(client.received().startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(client.received().contains("\r\nContent-Length: 2\r\n"));
        QVERIFY(client.received().endsWith("\r\n\r\n{}"));
    }

    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        // One byte above the limit. The row announces this length but sends no body, so the
        // refusal has to come from the header alone.
        const QByteArray tooLong = QByteArray::number(HttpServer::kMaxBodyBytes + 1);
        QTest::newRow("body over 1 MiB announced")
            << "POST / HTTP/1.1\r\nContent-Length: " + tooLong + "\r\n\r\n"
            << QByteArray("HTTP/1.1 413 ");
        QTest::newRow("garbled request line")
            << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
        QTest::newRow("negative length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
            << QByteArray("HTTP/1.1 400 ");
        QTest::newRow("chunked body")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("HTTP/1.1 501 ");
        // 71680 bytes without a line end: the server must give up on size, as the end of the
        // header never comes.
        QTest::newRow("endless header")
            << "GET / HTTP/1.1\r\nX: " + QByteArray(70 * 1024, 'a') << QByteArray("HTTP/1.1 431 ");
    }
    void refusesWhatItCannotRead() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        RawClient client(m_server->port());
        client.send(request);
        QTRY_VERIFY2(client.received().startsWith(statusLine), client.received().constData());
        QTRY_VERIFY(client.closed()); // the server ends the connection soon after
        // Refusals are the server's own answers; the handler isn't called for them.
        QVERIFY(m_requests.isEmpty());
    }

    void scriptedFaults() {
        const QByteArray request = "GET / HTTP/1.1\r\n\r\n";

        // The full body is 19 bytes and that is the length announced, but only the first 5, {"dev,
        // are sent before the connection drops.
        m_reply = Reply::partialBodyThenDrop(200, R"({"device_id":12345})", 5);
        RawClient partial(m_server->port());
        partial.send(request);
        QTRY_VERIFY(partial.closed());
        QVERIFY(partial.received().contains("\r\nContent-Length: 19\r\n"));
        QVERIFY(partial.received().endsWith("\r\n\r\n{\"dev"));

        m_reply = Reply::dropConnection();
        RawClient dropped(m_server->port());
        dropped.send(request);
        QTRY_VERIFY(dropped.closed());
        QVERIFY(dropped.received().isEmpty());

        m_reply = Reply::neverAnswer();
        RawClient silent(m_server->port());
        silent.send(request);
        // Counts the two earlier requests of this test as well. Waiting for the third makes sure
        // the silence that follows comes after the request was handled.
        QTRY_COMPARE(m_requests.size(), 3);
        QTest::qWait(100);
        QVERIFY(!silent.closed());
        QVERIFY(silent.received().isEmpty());
        m_server->close(); // closing the server ends its silent connections
        QTRY_VERIFY(silent.closed());
    }

    void delayedAnswer() {
        m_reply = Reply::json(200, "{}").after(150ms);
        RawClient client(m_server->port());
        QElapsedTimer clock;
        clock.start();
        client.send("GET / HTTP/1.1\r\n\r\n");
        // The handler runs at once and only the answer is held back, so the request is recorded
        // while nothing has been received yet.
        QTRY_COMPARE(m_requests.size(), 1);
        QVERIFY(client.received().isEmpty());
        QTRY_VERIFY(client.closed());
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(client.received().startsWith("HTTP/1.1 200 OK"));
    }

    void servesTls() {
        QTemporaryDir dir;
        const auto certificates = test::makeTestCertificates(dir.path());
        QVERIFY(certificates);
        HttpServer server([](const HttpServer::Request&) { return Reply::json(200, "[1]"); });
        QVERIFY2(server.listenTls(certificates->serverCertificatePath, certificates->serverKeyPath),
                 qPrintable(server.errorString()));
        QVERIFY(server.baseUrl().startsWith("https://127.0.0.1:"));

        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(server.baseUrl() + "/tls"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the default authorities with the test one for this request, so NoError below
        // also means the server's certificate was verified against it.
        tls.setCaCertificates(QSslCertificate::fromPath(certificates->caCertificatePath));
        request.setSslConfiguration(tls);
        QNetworkReply* reply = manager.get(request);
        QTRY_VERIFY(reply->isFinished());
        reply->deleteLater();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("[1]"));

        // A missing certificate file makes the call return false, and the error text names the
        // file.
        QVERIFY(!server.listenTls(dir.filePath("missing.pem"), certificates->serverKeyPath));
        QVERIFY(server.errorString().contains("missing.pem"));
    }

private:
    std::unique_ptr<HttpServer> m_server;
    QList<HttpServer::Request> m_requests;
    Reply m_reply;
};

KINDREL_TEST_MAIN(HttpServerTest)
#include "test_http_server.moc"
