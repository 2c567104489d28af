/*
 * Sends requests through HttpClient to servers on the loopback interface and checks each outcome:
 * a response with whatever status the server gave, or an HttpTransportError with a code. Around
 * each test run, init starts a new HttpServer that records what arrives and answers with the
 * current m_reply; a test sets that reply, sends, and waits until its TaskOutcome is done. Bodies
 * without an announced length and redirects come from two small raw TCP servers defined here. The
 * time scale is state shared by the whole process, so tests that wait for a time-out set it
 * themselves and cleanup puts it back to 0.
 */
#include "HttpServer.h"
#include "backend/HttpClient.h"
#include "foundation/AppConfig.h"
#include "foundation/TimeScale.h"
#include "support/EnvironmentScope.h"
#include "support/JsonCompare.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace kindrel;
using namespace std::chrono_literals;
using Reply = HttpServer::Reply;
using Code = HttpTransportError::Code;
using Outcome = test::TaskOutcome<HttpResponse>;
using test::kWaitMs;

namespace {

// Waits for a request's outcome; the time-outs under test are scaled far below this.

// The time scale of the tests that wait for a time-out.
constexpr double kScaleDown = 0.005;
// Applies the factor directly because a data function builds its rows before the test has set the
// time scale. 20 s becomes 20000 * 0.005 = 100 ms, twice the 50 ms to which the 10 s limit in
// transportFailures shrinks.
std::chrono::milliseconds scaledDown(std::chrono::milliseconds duration) {
    return std::chrono::milliseconds(qRound64(duration.count() * kScaleDown));
}

// Leaves the method and the time-out at the defaults of HttpRequest;
// requestWithoutBodyHasNoContentType relies on that default method being GET.
HttpRequest get(const QString& url) {
    HttpRequest request;
    request.url = QUrl(url);
    return request;
}

// A server that answers with a head without Content-Length and then streams `size` bytes
// until it closes, so only the client's reading can notice the size.
class StreamingServer {
public:
    explicit StreamingServer(qsizetype size) {
        // No context object is given, but the sender is a member, so the connection ends with
        // m_server and the captured this cannot be used after the object is gone.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, size] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, size] {
                // The request is not parsed: the first bytes to arrive trigger the answer,
                // whatever they are.
                socket->readAll();
                // With no length in the head, the end of the connection is what marks the end of
                // the body.
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                socket->write(QByteArray(size, 'x'));
                // disconnectFromHost first writes out what is still queued, so the client can
                // receive the whole body before the close.
                socket->disconnectFromHost();
            });
        });
        // Without a port argument the system picks a free one, which baseUrl reads back from the
        // server.
        m_server.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

// A plain TCP listener on 127.0.0.1 that keeps the bytes of every connection. With a
// redirect set, its first connection is answered with a 302 to that location; later plain
// HTTP connections get 200, a TLS handshake is cut off. Whatever follows a redirect to this
// port, in any scheme, shows up as a connection here.
class RawListener {
public:
    RawListener() {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections; the loop takes
            // them until nextPendingConnection returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The lambda keeps the position rather than a reference into the list, because a
                // later append can move the elements.
                const qsizetype index = m_connections.size();
                m_connections.append(QByteArray());
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    QByteArray& bytes = m_connections[index];
                    bytes += socket->readAll();
                    if (bytes.startsWith('\x16')) { // a TLS handshake
                        socket->abort();
                        return;
                    }
                    // A request head can arrive in pieces. The bytes are collected until the blank
                    // line that ends it, and nothing is answered before that.
                    if (!bytes.contains("\r\n\r\n"))
                        return;
                    // Limiting the redirect to the first connection keeps a redirect to this same
                    // port from looping: connection 0 gets the 302, connection 1 gets the 200.
                    if (index == 0 && !m_redirect.isEmpty())
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_redirect +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    else
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                      "Connection: close\r\n\r\n{}");
                    // Closing after one answer forces the client to open a new connection for a
                    // followed redirect, so the number of connections equals the number of
                    // requests made here.
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Set after construction, since the location may contain the port that this listener was given
    // when it began to listen.
    void redirectTo(const QString& location) { m_redirect = location.toUtf8(); }
    // Entry i holds what connection i sent, in the order of acceptance. A connection that sent
    // nothing still counts, as an empty entry.
    const QList<QByteArray>& connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QByteArray m_redirect;
    QList<QByteArray> m_connections;
};

} // namespace

// QtTest runs init and cleanup around every data row, not just around every test function, so rows
// do not see each other's requests or replies.
class HttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        setTimeScaleForTesting(0);
        m_requests.clear();
        m_reply = Reply::json(200, "{}");
        // The handler looks up m_reply when a request arrives, so a test may replace the reply at
        // any point before it sends.
        m_server = std::make_unique<HttpServer>([this](const HttpServer::Request& request) {
            m_requests.append(request);
            return m_reply;
        });
        QVERIFY(m_server->listen());
    }
    // Runs after a failed check as well, so a scale set by one test does not reach the data
    // function or the body of the next.
    void cleanup() {
        m_server.reset();
        setTimeScaleForTesting(0);
    }

    void sendsRequestAndReturnsAnyStatus_data() {
        QTest::addColumn<int>("status");
        for (const int status : {200, 204, 400, 401, 404, 409, 429, 500, 503})
            QTest::addRow("%d", status) << status;
    }
    // An error status is still an answer: for 404 or 503 the outcome has no error, and the caller
    // gets the status and the body to judge for itself.
    void sendsRequestAndReturnsAnyStatus() {
        QFETCH(int, status);
        // HTTP allows no body with a 204, so that row expects an empty one.
        m_reply = Reply::json(status, status == 204 ? "" : R"({"error":"x"})");
        HttpClient client(15s);
        HttpRequest request = get(m_server->baseUrl() + "/api/devices/7/heartbeat");
        request.method = "POST";
        request.headers = {{"Authorization", "Bearer 00ff"}};
        request.jsonBody = nlohmann::json{{"source", "app"}, {"timestamp", 1700000000}};
        Outcome outcome;
        outcome.capture(client.send(request));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);

        // Checked before the value is dereferenced, since a failed request leaves no response to
        // look at.
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->statusCode, status);
        QCOMPARE(outcome.value->body, m_reply.body);
        QCOMPARE(m_requests.size(), 1);
        const HttpServer::Request& seen = m_requests.first();
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.path, QStringLiteral("/api/devices/7/heartbeat"));
        QCOMPARE(seen.header("Authorization"), QByteArray("Bearer 00ff"));
        // The test sets no such header; the client has to add it because of jsonBody.
        QCOMPARE(seen.header("Content-Type"), QByteArray("application/json"));
        // Compares parsed values, so the spacing and key order of the text that was sent do not
        // matter.
        QCOMPARE_JSON(test::parsedJson(seen.body),
                      (nlohmann::json{{"source", "app"}, {"timestamp", 1700000000}}));
    }

    void requestWithoutBodyHasNoContentType() {
        HttpClient client(30s);
        Outcome outcome;
        outcome.capture(client.send(get(m_server->baseUrl() + "/api/devices/7/member/profile")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);
        QCOMPARE(outcome.value->statusCode, 200);
        QCOMPARE(m_requests.first().method, QByteArray("GET"));
        // The counterpart of the POST test: without jsonBody the client must announce no content
        // type and send no bytes.
        QVERIFY(!m_requests.first().hasHeader("Content-Type"));
        QVERIFY(m_requests.first().body.isEmpty());
    }

    // Which of the two time-outs applies: the smaller. The server answers after 20 s of
    // unscaled time, which lies between the smaller and the larger limit of each row.
    void smallerTimeOutWins_data() {
        QTest::addColumn<int>("requestSeconds");
        QTest::addColumn<int>("clientSeconds");
        QTest::addColumn<bool>("answered");
        QTest::newRow("request 5 s, client 30 s") << 5 << 30 << false;
        QTest::newRow("request 60 s, client 10 s") << 60 << 10 << false;
        QTest::newRow("request 60 s, client 30 s") << 60 << 30 << true;
    }
    void smallerTimeOutWins() {
        QFETCH(int, requestSeconds);
        QFETCH(int, clientSeconds);
        QFETCH(bool, answered);
        // With 0.02 the answer comes after 400 ms, while limits of 5, 10 and 30 s become 100, 200
        // and 600 ms. The first two run out before the answer, the third does not.
        setTimeScaleForTesting(0.02);
        // Has to follow the line above, because scaled uses the time scale in force when it is
        // called.
        m_reply = Reply::json(200, "{}").after(scaled(20s));
        HttpClient client{std::chrono::seconds(clientSeconds)};
        HttpRequest request = get(m_server->baseUrl() + "/slow");
        request.timeout = std::chrono::seconds(requestSeconds);
        Outcome outcome;
        outcome.capture(client.send(request));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);
        if (answered) {
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.value->statusCode, 200);
        } else {
            QVERIFY(outcome.errorAs<HttpTransportError>());
            QCOMPARE(outcome.errorAs<HttpTransportError>()->code(), Code::timedOut);
        }
    }

    void transportFailures_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Code>("code");
        QTest::newRow("never answers") << Reply::neverAnswer() << Code::timedOut;
        QTest::newRow("answers after the time-out")
            << Reply::json(200, "{}").after(scaledDown(20s)) << Code::timedOut;
        QTest::newRow("connection dropped before the answer")
            << Reply::dropConnection() << Code::networkConnectionLost;
        // The status line has already arrived here, yet a body that is cut off must be reported as
        // a lost connection and not as a response.
        QTest::newRow("connection dropped mid-body")
            << Reply::partialBodyThenDrop(200, R"({"device_id":1,"message":"ok"})", 8)
            << Code::networkConnectionLost;
        // One byte over the limit. A body of exactly kMaxBodyBytes is accepted, as
        // bodyGrowingPastLimitIsAbortedWhileReading shows.
        QTest::newRow("announced body over 1 MiB")
            << Reply::json(200, QByteArray(HttpClient::kMaxBodyBytes + 1, ' ')) << Code::other;
    }
    void transportFailures() {
        QFETCH(Reply, reply);
        QFETCH(Code, code);
        // Only the time-out rows wait for it: 10 s scaled down.
        if (code == Code::timedOut)
            setTimeScaleForTesting(kScaleDown);
        m_reply = reply;
        HttpClient client(10s);
        Outcome outcome;
        outcome.capture(client.send(get(m_server->baseUrl() + "/api/family/pair/preview")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);
        const auto error = outcome.errorAs<HttpTransportError>();
        // Fails if there was no error or one of another type, before the next lines use it.
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QVERIFY(!error->description().isEmpty());
    }

    void refusedPortCannotConnect() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Must be read before close, because serverPort returns 0 once the server has stopped
        // listening.
        const quint16 port = closed.serverPort();
        closed.close(); // nothing listens there any more: the connection is refused
        HttpClient client(10s);
        Outcome outcome;
        outcome.capture(client.send(get(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);
        QCOMPARE(outcome.errorAs<HttpTransportError>()->code(), Code::cannotConnectToHost);
    }

    void unresolvableHostCannotBeFound() {
        // "invalid" never resolves; should the resolver hang instead, the time-out ends it.
        setTimeScaleForTesting(0.5);
        // At a scale of 0.5 this limit is 5 s of real time, the figure in the warning below.
        HttpClient client(10s);
        Outcome outcome;
        outcome.capture(client.send(get(QStringLiteral("https://nonexistent.invalid/api"))));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);
        // The result depends on the resolver of the machine, so a time-out gives a warning and
        // passes; an answer in time must be cannotFindHost.
        const auto error = outcome.errorAs<HttpTransportError>();
        QVERIFY(error);
        if (error->code() == Code::timedOut)
            qWarning("the resolver did not answer for nonexistent.invalid within 5 s");
        else
            QCOMPARE(error->code(), Code::cannotFindHost);
    }

    void bodyGrowingPastLimitIsAbortedWhileReading() {
        // The head announces no length, so the client can find the excess only by counting while
        // it reads.
        StreamingServer server(3 * HttpClient::kMaxBodyBytes);
        HttpClient client(10s);
        Outcome outcome;
        outcome.capture(client.send(get(server.baseUrl() + "/big")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);
        QVERIFY(outcome.errorAs<HttpTransportError>());
        QCOMPARE(outcome.errorAs<HttpTransportError>()->code(), Code::other);

        // The limit is inclusive: exactly kMaxBodyBytes arrive whole, through the same kind of
        // server and the same client that has just aborted a transfer.
        StreamingServer small(HttpClient::kMaxBodyBytes);
        Outcome fits;
        fits.capture(client.send(get(small.baseUrl() + "/fits")));
        QTRY_VERIFY_WITH_TIMEOUT(fits.done, kWaitMs);
        QVERIFY(!fits.error);
        QCOMPARE(fits.value->body.size(), HttpClient::kMaxBodyBytes);
    }

    void plainHttpRefusedExceptOnLoopback() {
        HttpClient client(10s);
        Outcome outcome;
        outcome.capture(client.send(get(QStringLiteral("http://api.kindrel.example/api"))));
        // There is no waiting here on purpose. No event loop has run since send, so the refusal
        // must be complete by the time capture returns.
        QVERIFY(outcome.done); // refused before anything is sent
        const auto error = outcome.errorAs<HttpTransportError>();
        QVERIFY(error);
        QCOMPARE(error->code(), Code::other);
        QVERIFY(error->description().contains("https"));
    }

    void tlsVerifiedAndExtraCaTrusted() {
        // Declared first so that it is destroyed last: the certificate and key files have to exist
        // while the server and the clients use them.
        QTemporaryDir dir;
        const auto certificates = test::makeTestCertificates(dir.path());
        QVERIFY(certificates);
        // The server from init speaks plain HTTP, so this test brings its own for TLS.
        HttpServer server([](const HttpServer::Request&) { return Reply::json(200, "{}"); });
        QVERIFY(server.listenTls(certificates->serverCertificatePath, certificates->serverKeyPath));

        {
            // Gone before the next client is made: clients alive together share their
            // connections, and with them the TLS settings they were opened with.
            HttpClient untrusting(10s);
            Outcome refused;
            refused.capture(untrusting.send(get(server.baseUrl() + "/api")));
            QTRY_VERIFY_WITH_TIMEOUT(refused.done, kWaitMs);
            const auto error = refused.errorAs<HttpTransportError>();
            QVERIFY(error);
            // A certificate from an unknown authority has no code of its own and is reported as
            // other.
            QCOMPARE(error->code(), Code::other);
        }

        // Set before the second client is made and undone at the end of the test, so later clients
        // do not trust this authority.
        const test::EnvironmentScope extraCa("KINDREL_EXTRA_CA_CERTS",
                                             certificates->caCertificatePath.toUtf8());
        HttpClient trusting(10s);
        Outcome accepted;
        accepted.capture(trusting.send(get(server.baseUrl() + "/api")));
        QTRY_VERIFY_WITH_TIMEOUT(accepted.done, kWaitMs);
        QVERIFY(!accepted.error);
        QCOMPARE(accepted.value->statusCode, 200);
    }

    // A redirect is followed only to the same scheme, host and port: the bearer token never
    // reaches another origin, not even another port of the same host. {first} stands for the
    // port of the first listener, {second} for that of a second one.
    void redirectFollowedOnlyWithinTheOrigin_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin") << "http://127.0.0.1:{first}/next" << true;
        QTest::newRow("another port") << "http://127.0.0.1:{second}/next" << false;
        QTest::newRow("another host") << "http://localhost:{first}/next" << false;
        QTest::newRow("another scheme") << "https://127.0.0.1:{first}/next" << false;
    }
    void redirectFollowedOnlyWithinTheOrigin() {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        RawListener first;
        RawListener second;
        // The ports are known only once both listeners exist, which is why the data rows carry
        // placeholders.
        first.redirectTo(QString(location)
                             .replace(QStringLiteral("{first}"), QString::number(first.port()))
                             .replace(QStringLiteral("{second}"), QString::number(second.port())));
        HttpClient client(10s);
        HttpRequest request = get(QStringLiteral("http://127.0.0.1:%1/start").arg(first.port()));
        request.headers = {{"Authorization", "Bearer 00ff"}};
        Outcome outcome;
        outcome.capture(client.send(request));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done, kWaitMs);

        // Holds for every row: even the one aimed at this port must not open a connection to it.
        QVERIFY(second.connections().isEmpty());
        if (followed) {
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.value->statusCode, 200);
            // The first connection brought the 302 and was closed; the second is the followed
            // request.
            QCOMPARE(first.connections().size(), 2);
            QVERIFY(first.connections().at(1).startsWith("GET /next "));
            QVERIFY(first.connections().at(1).contains("Authorization: Bearer 00ff"));
        } else {
            // Both ways of declining are accepted: an error, or the 302 itself handed back as the
            // response.
            QVERIFY2(outcome.error || outcome.value->statusCode != 200,
                     "the redirect must not end in the other origin's answer");
            // The rows with another host or scheme point at this same port, so following them,
            // even with just a TLS handshake, would show up as a second connection.
            QCOMPARE(first.connections().size(), 1);
        }
    }

private:
    std::unique_ptr<HttpServer> m_server;
    // Filled by the server's handler in order of arrival and emptied by init.
    QList<HttpServer::Request> m_requests;
    // What the server answers to every request until a test replaces it; init sets a 200 with an
    // empty JSON object.
    Reply m_reply;
};

KINDREL_TEST_MAIN(HttpClientTest)
#include "test_http_client.moc"
