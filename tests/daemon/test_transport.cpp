/*
 * Exercises the daemon transport against real Unix sockets, with one class of Qt tests that covers
 * the blocking one-shot exchange, the coroutine command and the signal-driven subscription. In
 * most cases a scripted daemon is queued first, the client call runs against it, and its outcome
 * is turned into text that one comparison checks. Errors go through the same text form as replies,
 * so a table row can expect either. Most daemons use one shared socket path, and a global time
 * scale shortens the deadlines, so a case that changes the scale has to put it back.
 */
#include "daemon/DaemonError.h"
#include "daemon/DaemonSocket.h"
#include "daemon/DaemonSubscription.h"
#include "daemon/DaemonTransport.h"
#include "daemon/LineFraming.h"
#include "foundation/ErrorDescription.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "support/FullListenQueue.h"
#include "support/ScriptedDaemon.h"
#include "support/TestEnvironment.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kindrel;
using test::ScriptedDaemon;

namespace {

// The log text below spells out the same number, 1024 * 1024 = 1048576, so the two must change
// together.
constexpr qsizetype kMaxLineBytes = 1024 * 1024;
const QString kDiscardedLineLog =
    QStringLiteral("error DaemonClient: Discarded a daemon line longer than 1048576 bytes");

QString socketPath() {
    return test::TestEnvironment::current().path(QStringLiteral("runtime/t.sock"));
}

// The text of what exchangeLine returned, or of the error it threw.
QString exchangeOutcome(const QString& path, const QByteArray& request) {
    // The two prefixes keep a reply apart from an error with the same wording, so one string
    // comparison settles both what came back and how.
    try {
        return QStringLiteral("reply: ") + exchangeLine(path, request);
    } catch (...) {
        return QStringLiteral("error: ") + errorDescription(std::current_exception());
    }
}

// Shared by the coroutine that fills it and the test that polls it. Once done is true, exactly one
// of response and error is set.
struct CommandOutcome {
    bool done = false;
    std::optional<DaemonResponse> response;
    std::exception_ptr error;
    QThread* resumedOn = nullptr;
};

// Drives sendCommand to its end and stores what it produced, including an error.
QCoro::Task<> recordCommand(QString path, nlohmann::json command,
                            std::shared_ptr<CommandOutcome> outcome) {
    // The callers drop the task, so an exception leaving this coroutine would not reach them; it
    // is stored instead. Path and command are taken by value because the coroutine may still be
    // suspended after the caller's arguments are gone.
    try {
        outcome->response = co_await sendCommand(std::move(path), std::move(command));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Read after the co_await on both the success and the error path, so it names the thread the
    // coroutine was resumed on.
    outcome->resumedOn = QThread::currentThread();
    // Set last: a test that sees done may read every other field.
    outcome->done = true;
}

// Records every signal of a subscription as text, in the order delivered.
class SubscriptionRecorder {
public:
    // Construct it before start(), or early signals could be missed. The subscription is the
    // context object of each connection, so the slots run on its thread and the connections end
    // with it, while the recorded events stay readable.
    explicit SubscriptionRecorder(DaemonSubscription& subscription) {
        QObject::connect(&subscription, &DaemonSubscription::subscribed, &subscription,
                         [this] { m_events << QStringLiteral("subscribed"); });
        QObject::connect(&subscription, &DaemonSubscription::failed, &subscription,
                         [this] { m_events << QStringLiteral("failed"); });
        QObject::connect(&subscription, &DaemonSubscription::lineReceived, &subscription,
                         [this](const QString& line) {
                             // Long lines are stored as their length to keep comparisons and
                             // failure messages small: 1048576 letters become "line of 1048576
                             // chars".
                             m_events << (line.size() > 64
                                              ? QStringLiteral("line of %1 chars").arg(line.size())
                                              : line);
                             m_threads << QThread::currentThread();
                         });
        QObject::connect(&subscription, &DaemonSubscription::disconnected, &subscription,
                         [this] { m_events << QStringLiteral("disconnected"); });
    }
    const QStringList& events() const { return m_events; }
    // Also true when no line was recorded, so it means something only next to a check of the
    // events.
    bool allLinesOnMainThread() const {
        return std::all_of(m_threads.begin(), m_threads.end(),
                           [](QThread* thread) { return thread == qApp->thread(); });
    }

private:
    QStringList m_events;
    QList<QThread*> m_threads;
};

// Reads one line, byte by byte, from a connection served by the test itself.
QByteArray readRequestLine(int fd) {
    // Reading single bytes leaves whatever follows the line feed in the socket. The line feed
    // itself is not returned, and an end of stream or an error returns what has arrived so far.
    QByteArray line;
    char byte = 0;
    while (readSome(fd, &byte, 1) == 1 && byte != '\n')
        line.append(byte);
    return line;
}

QByteArray repeated(char byte, qsizetype count) {
    return QByteArray(count, byte);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name, and initTestCase runs once before them all.
class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The 5 s receive time-out becomes 500 ms.
        setTimeScaleForTesting(0.1);
    }

    void peerDecision_data() {
        // A peer is accepted if its uid is 0 or equals our own. Running as root does not widen
        // this: peer 1000 with own uid 0 is refused.
        QTest::addColumn<uint>("peer");
        QTest::addColumn<uint>("own");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("root daemon, user app") << 0u << 1000u << true;
        QTest::newRow("root daemon, root app") << 0u << 0u << true;
        QTest::newRow("own user") << 1000u << 1000u << true;
        QTest::newRow("other user") << 1001u << 1000u << false;
        QTest::newRow("nobody, root app") << 65534u << 0u << false;
        QTest::newRow("user peer, root app") << 1000u << 0u << false;
    }
    void peerDecision() {
        QFETCH(uint, peer);
        QFETCH(uint, own);
        QFETCH(bool, trusted);
        QCOMPARE(isTrustedDaemonPeer(peer, own), trusted);
    }

    // Lines are cut on bytes wherever the reads happen to end.
    void lineSplittingIgnoresReadBoundaries_data() {
        // The rows are written for the bound of 8 bytes used below: 12345678 just fits, 123456789
        // is one byte too long.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("two lines")
            << QByteArray("{\"a\":1}\n{\"b\":2}\n") << QByteArrayList{"{\"a\":1}", "{\"b\":2}"};
        // Some cuts fall inside the three-byte or the four-byte character, so the splitter must
        // hand back joined bytes and not decode the parts on their own.
        QTest::newRow("multi-byte characters")
            << QByteArray("\xe2\x82\xac\n\xf0\x9f\x98\x80x\n")
            << QByteArrayList{"\xe2\x82\xac", "\xf0\x9f\x98\x80x"};
        QTest::newRow("empty lines kept for the reader to skip")
            << QByteArray("\n\na\n") << QByteArrayList{"", "", "a"};
        QTest::newRow("incomplete tail held back") << QByteArray("a\nbc") << QByteArrayList{"a"};
        QTest::newRow("line at the bound")
            << QByteArray("12345678\n") << QByteArrayList{"12345678"};
        // The dropped line must not take its neighbours with it: a and b still come out.
        QTest::newRow("line over the bound dropped")
            << QByteArray("a\n123456789\nb\n") << QByteArrayList{"a", "b"};
        // Without a line feed the dropped line never ends, so nothing is returned, and the bytes
        // after the ninth must not count as a second discard.
        QTest::newRow("long line without end swallows the rest")
            << QByteArray("123456789abc") << QByteArrayList{};
    }
    void lineSplittingIgnoresReadBoundaries() {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArrayList, lines);
        // Tries each pair of cut points, including those that leave a part empty. For the 4 bytes
        // of "a\nbc" that is 5 + 4 + 3 + 2 + 1 = 15 ways.
        for (qsizetype split = 0; split <= stream.size(); ++split) {
            for (qsizetype secondSplit = split; secondSplit <= stream.size(); ++secondSplit) {
                // The splitter keeps an unfinished line between feeds, so each pair of cuts needs
                // a fresh one.
                LineSplitter splitter(8);
                QByteArrayList received;
                int discarded = 0;
                // With cuts at 1 and 3, "a\nbc" is fed as "a", "\nb" and "c". The parts are views
                // into stream and copy nothing.
                for (const QByteArrayView part :
                     {QByteArrayView(stream).first(split),
                      QByteArrayView(stream).sliced(split, secondSplit - split),
                      QByteArrayView(stream).sliced(secondSplit)}) {
                    const LineSplitter::Output output = splitter.feed(part);
                    // A line may be completed, or found too long, in any of the three feeds, so
                    // both results are summed before they are compared.
                    received += output.lines;
                    discarded += output.discardedLongLines;
                }
                QCOMPARE(received, lines);
                // The nine digits mark the rows with an overlong line; a new row with other
                // overlong text would need this condition changed.
                QCOMPARE(discarded, stream.contains("123456789") ? 1 : 0);
            }
        }
    }

    void oneShotExchange_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<bool>("closeAfterwards"); // else the daemon goes silent
        QTest::addColumn<QString>("outcome");
        // The expected text goes through fromUtf8 because one row holds the raw bytes of a
        // multi-byte character.
        const auto row = [](const char* name, QByteArrayList chunks, bool close,
                            const char* outcome) {
            QTest::newRow(name) << chunks << close << QString::fromUtf8(outcome);
        };
        row("first line only", {"{\"result\":\"ok\"}\n{\"result\":\"second\"}\n"}, false,
            "reply: {\"result\":\"ok\"}");
        // The end of the stream completes a line as well as a line feed does.
        row("no final line feed, then close", {"{\"result\":\"ok\"}"}, true,
            "reply: {\"result\":\"ok\"}");
        row("surrounding white space removed", {"  {\"a\":1}\t\r\n"}, false, "reply: {\"a\":1}");
        row("line split across reads", {"{\"res", "ult\":\"ok\"}", "\n"}, false,
            "reply: {\"result\":\"ok\"}");
        // No chunk is valid UTF-8 by itself, so decoding has to wait until the line is whole.
        row("character split across reads", {"{\"m\":\"\xe2", "\x82", "\xac\"}\n"}, false,
            "reply: {\"m\":\"\xe2\x82\xac\"}");
        // The byte 0xff cannot occur in UTF-8, and the one-shot exchange reports that as an error
        // of its own. The next row has the same byte after the line feed, where it is no longer
        // part of the reply.
        row("invalid UTF-8", {"{\"m\":\"\xff\"}\n"}, false, "error: Failed to decode response");
        row("invalid UTF-8 after the first line is ignored", {"{}\n\xff\n"}, false, "reply: {}");
        row("closed before any byte", {}, true, "error: Failed to read response");
        row("silent daemon times out", {}, false, "error: Failed to read response");
        // Bytes that came before the time-out count as the reply; only a time-out with nothing
        // received is an error, as in the row above.
        row("partial line, then silence", {"{\"result\":\"ok\"}"}, false,
            "reply: {\"result\":\"ok\"}");
    }
    void oneShotExchange() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(bool, closeAfterwards);
        QFETCH(QString, outcome);
        ScriptedDaemon daemon(socketPath());
        // The script must be queued before the exchange, which blocks this thread until it has an
        // outcome. It captures copies of the row's values.
        daemon.serveNext([=](ScriptedDaemon::Connection& connection) {
            connection.readLine();
            connection.writeChunks(chunks);
            // Returning from the script closes the connection, so a daemon that should fall silent
            // has to stay here until the client closes.
            if (!closeAfterwards)
                connection.waitForClose();
        });
        QCOMPARE(exchangeOutcome(daemon.path(), DaemonCommand::kStatusLine), outcome);
        // Wait for the script to finish before looking at what it received.
        daemon.waitForScripts();
        QCOMPARE(daemon.received(), QByteArrayList{"{\"command\":\"status\"}"});
    }

    void noDaemonCannotConnect() {
        const QString missing =
            test::TestEnvironment::current().path(QStringLiteral("runtime/none.sock"));
        QCOMPARE(exchangeOutcome(missing, DaemonCommand::kStatusLine),
                 "error: Cannot connect to daemon");

        // A socket file left behind by a daemon that is gone.
        const QString stale =
            test::TestEnvironment::current().path(QStringLiteral("runtime/stale.sock"));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.toUtf8().constData());
        // bind creates the socket file and close does not remove it, so the path exists but nobody
        // listens there and a connect is refused.
        const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(bound);
        QCOMPARE(exchangeOutcome(stale, DaemonCommand::kStatusLine),
                 "error: Cannot connect to daemon");

        DaemonSubscription subscription(missing);
        SubscriptionRecorder recorder(subscription);
        subscription.start();
        // The subscription reports the same condition by signal: failed, with no subscribed before
        // it. The macro runs the event loop while it waits, which delivery needs.
        QTRY_COMPARE(recorder.events(), QStringList{"failed"});
    }

    // A path is used whole or not at all: cutting it to fit would reach another socket.
    void socketPathMustFitWhole() {
        // The directory name is kept short to leave room under the length limit of a socket path.
        QTemporaryDir dir(QStringLiteral("/tmp/kr-XXXXXX"));
        QVERIFY(dir.isValid());
        // One byte of sun_path is kept for the terminating null. On Linux the array has 108 bytes,
        // so the longest path has 107.
        const qsizetype longest = sizeof(sockaddr_un::sun_path) - 1;
        const QString prefix = dir.path() + QLatin1Char('/');
        // Pads with ASCII letters up to the limit: a 15-byte prefix gets 107 - 15 = 92 of them.
        const QString fitting = prefix + QString(longest - prefix.size(), QLatin1Char('s'));
        QCOMPARE(fitting.toUtf8().size(), longest);

        ScriptedDaemon daemon(fitting);
        daemon.serveNext([](ScriptedDaemon::Connection& connection) {
            connection.readLine();
            connection.write("{\"result\":\"ok\"}\n");
        });
        QCOMPARE(exchangeOutcome(fitting, DaemonCommand::kStatusLine),
                 "reply: {\"result\":\"ok\"}");
        // One byte too many. Cut to fit, this path would name the socket that is being served
        // above.
        QCOMPARE(exchangeOutcome(fitting + QLatin1Char('x'), DaemonCommand::kStatusLine),
                 "error: Cannot connect to daemon");
        // One more character but two more UTF-8 bytes: the limit is counted in bytes, not in
        // characters.
        QCOMPARE(exchangeOutcome(fitting + QChar(u'\u00e9'), DaemonCommand::kStatusLine),
                 "error: Cannot connect to daemon");
        QVERIFY(!connectSocket(QString()));
        // As a C string this path would end at the embedded null and name a different, shorter
        // path.
        QVERIFY(!connectSocket(fitting.left(20) + QChar(u'\0') + QStringLiteral("x")));
    }

    void sendCommandResumesOnTheCallingThread_data() {
        QTest::addColumn<QByteArray>("reply"); // empty: no daemon listening
        QTest::addColumn<QString>("outcome");
        // The id is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly.
        QTest::newRow("ok with large id")
            << QByteArray("{\"result\":\"ok\",\"transition_id\":18446744073709551615}\n")
            << "ok, transition 18446744073709551615";
        // The result is "OK" in capitals, and the row expects a failure: only the lower-case form
        // counts as success. The call still returns a response and does not throw.
        QTest::newRow("failure is still a response")
            << QByteArray("{\"result\":\"OK\",\"message\":\"Not configured\"}\n")
            << "failed: Not configured";
        QTest::newRow("reply not JSON")
            << QByteArray("Internal error\n")
            << "error: DaemonResponse: the data is not valid JSON (syntax error at byte 1)";
        QTest::newRow("reply of the wrong shape")
            << QByteArray("{\"transition_id\":-4}\n")
            << "error: DaemonResponse: key \"transition_id\" is not an integer in the unsigned "
               "64-bit range (found number)";
        QTest::newRow("no daemon") << QByteArray() << "error: Cannot connect to daemon";
    }
    void sendCommandResumesOnTheCallingThread() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        // Stays empty in the row without a daemon, so that nothing serves the path.
        std::optional<ScriptedDaemon> daemon;
        if (!reply.isEmpty()) {
            daemon.emplace(socketPath());
            daemon->serveNext([reply](ScriptedDaemon::Connection& connection) {
                connection.readLine();
                connection.write(reply);
            });
        }
        // The coroutine holds its own reference, so the outcome outlives this function if a failed
        // check returns early.
        auto result = std::make_shared<CommandOutcome>();
        // The task is dropped on purpose: the coroutine starts at once and carries on without it.
        recordCommand(socketPath(), DaemonCommand::setAutoInstall(true), result);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->resumedOn, QThread::currentThread());

        QString actual;
        // The error is tested first because there is no response after a throw. The success branch
        // dereferences transitionId, so a row that expects ok must send a transition_id.
        if (result->error)
            actual = QStringLiteral("error: ") + errorDescription(result->error);
        else if (result->response->isOk())
            actual = QStringLiteral("ok, transition %1").arg(*result->response->transitionId);
        else
            actual = QStringLiteral("failed: ") + result->response->failureMessage();
        // Only the start is compared, since the description of a parse error may go on with
        // further detail.
        QVERIFY2(actual.startsWith(outcome), qPrintable(actual));

        if (daemon) {
            daemon->waitForScripts();
            // nlohmann::json sorts object keys by default, which puts autoInstall before command.
            QCOMPARE(daemon->received(),
                     QByteArrayList{"{\"autoInstall\":true,\"command\":\"set_auto_install\"}"});
        }
    }

    void subscriptionDeliversLinesInOrder_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two lines in one read")
            << QByteArrayList{"{\"a\":1}\n{\"b\":2}\n"} << QStringList{"{\"a\":1}", "{\"b\":2}"};
        QTest::newRow("line split across reads") << QByteArrayList{"{\"a\"", ":1}\n{\"b\"", ":2}\n"}
                                                 << QStringList{"{\"a\":1}", "{\"b\":2}"};
        QTest::newRow("character split across reads")
            << QByteArrayList{"{\"d\":\"\xf0\x9f", "\x98\x80\"}\n"}
            << QStringList{QString::fromUtf8("{\"d\":\"\xf0\x9f\x98\x80\"}")};
        // Here a bad line costs only itself, while the one-shot exchange fails on one.
        QTest::newRow("invalid UTF-8 line dropped alone")
            << QByteArrayList{"{\"a\":1}\n\xff\xfe{}\n{\"b\":2}\n"}
            << QStringList{"{\"a\":1}", "{\"b\":2}"};
        // The splitter returns empty lines; the subscription is what leaves them out.
        QTest::newRow("empty lines skipped")
            << QByteArrayList{"\n\n{\"a\":1}\n", "\n"} << QStringList{"{\"a\":1}"};
        // Unlike the one-shot exchange, the subscription does not treat an unfinished line at the
        // end of the stream as complete.
        QTest::newRow("partial line at close dropped")
            << QByteArrayList{"{\"a\":1}\n{\"b\""} << QStringList{"{\"a\":1}"};
        // The bound is inclusive and does not count the line feed.
        QTest::newRow("line of exactly 1 MiB kept")
            << QByteArrayList{repeated('y', kMaxLineBytes) + "\n"}
            << QStringList{"line of 1048576 chars"};
    }
    void subscriptionDeliversLinesInOrder() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QStringList, lines);
        ScriptedDaemon daemon(socketPath());
        daemon.serveNext([chunks](ScriptedDaemon::Connection& connection) {
            connection.readLine();
            // The script ends here and the connection closes, which gives the final disconnected
            // event.
            connection.writeChunks(chunks);
        });
        DaemonSubscription subscription(daemon.path());
        SubscriptionRecorder recorder(subscription);
        subscription.start();
        const QStringList expected =
            QStringList{"subscribed"} + lines + QStringList{"disconnected"};
        QTRY_COMPARE(recorder.events(), expected);
        QVERIFY(recorder.allLinesOnMainThread());
        daemon.waitForScripts();
        QCOMPARE(daemon.received(), QByteArrayList{"{\"command\":\"status\",\"subscribe\":true}"});
    }

    void overLongLineIsDiscardedAndReadingGoesOn() {
        LogCapture log;
        ScriptedDaemon daemon(socketPath());
        daemon.serveNext([](ScriptedDaemon::Connection& connection) {
            connection.readLine();
            // The two runs of x form a single line of 2 MiB whose line feed comes only in the last
            // chunk. It passes the bound long before it ends, yet must be logged once.
            connection.writeChunks({"{\"a\":1}\n", repeated('x', kMaxLineBytes),
                                    repeated('x', kMaxLineBytes) + "\n{\"b\":2}\n"});
        });
        DaemonSubscription subscription(daemon.path());
        SubscriptionRecorder recorder(subscription);
        subscription.start();
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        QTRY_COMPARE(recorder.events(),
                     (QStringList{"subscribed", "{\"a\":1}", "{\"b\":2}", "disconnected"}));
        QCOMPARE(log.count(kDiscardedLineLog), 1);
    }

    // The reader is blocked in a read that would never end; destroying the subscription
    // stops it and closes the connection.
    void destroyingASubscriptionStopsItsReader() {
        ScriptedDaemon daemon(socketPath());
        // Atomic because the script writes it while this thread is running the subscription.
        std::atomic<bool> clientClosed = false;
        daemon.serveNext([&clientClosed](ScriptedDaemon::Connection& connection) {
            connection.readLine();
            clientClosed = connection.waitForClose();
        });
        auto subscription = std::make_unique<DaemonSubscription>(daemon.path());
        SubscriptionRecorder recorder(*subscription);
        subscription->start();
        // Waiting for subscribed makes sure the connection is up before the subscription is
        // destroyed.
        QTRY_COMPARE(recorder.events(), QStringList{"subscribed"});
        subscription.reset();
        // The script returns only after its wait for the client's close, so this shows that
        // destruction closed the socket.
        daemon.waitForScripts();
        QVERIFY(clientClosed);
        // Being destroyed is not reported as disconnected.
        QCOMPARE(recorder.events(), QStringList{"subscribed"});
    }

    // A daemon that never makes room in its listen queue: the connect gives up at its
    // deadline, for a one-shot exchange and for the subscription alike.
    void connectGivesUpWhenTheListenQueueStaysFull() {
        test::FullListenQueue daemon(socketPath());
        auto result = std::make_shared<CommandOutcome>();
        recordCommand(daemon.path(), DaemonCommand::setAutoInstall(true), result);
        // Started before the command is waited for, so that the two deadlines run side by side.
        DaemonSubscription subscription(daemon.path());
        SubscriptionRecorder recorder(subscription);
        subscription.start();
        QTRY_VERIFY_WITH_TIMEOUT(result->done, test::kWaitMs);
        QVERIFY(result->error);
        QCOMPARE(errorDescription(result->error), QStringLiteral("Cannot connect to daemon"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events(), QStringList{"failed"}, test::kWaitMs);
    }

    // A daemon busy for a moment is still reached: the connect waits for room in the queue.
    void connectWaitsForRoomInTheListenQueue() {
        setTimeScaleForTesting(1); // a 5 s deadline, far beyond the wait below
        // A failed check returns from the function at once; the guard restores the scale for the
        // later tests on that path too.
        const auto restoreScale = qScopeGuard([] { setTimeScaleForTesting(0.1); });
        test::FullListenQueue daemon(socketPath());
        auto result = std::make_shared<CommandOutcome>();
        recordCommand(daemon.path(), DaemonCommand::setAutoInstall(true), result);
        // Runs the event loop for 100 ms. An outcome by then would mean the connect had given up
        // on the full queue instead of waiting.
        QTest::qWait(100);
        QVERIFY(!result->done);

        daemon.makeRoom();
        const UniqueFd connection(daemon.acceptNext());
        QVERIFY(connection.isValid());
        // This read blocks without running the event loop, so the request has to be sent from
        // another thread.
        QCOMPARE(readRequestLine(connection.get()),
                 QByteArray("{\"autoInstall\":true,\"command\":\"set_auto_install\"}"));
        QVERIFY(writeOnce(connection.get(), "{\"result\":\"ok\"}\n"));
        QTRY_VERIFY(result->done);
        QVERIFY2(!result->error, qPrintable(errorDescription(result->error)));
        QVERIFY(result->response->isOk());
    }

    // The reader waits in its connect to a full queue with no deadline in sight; destroying
    // the subscription wakes it, and nothing is reported.
    void destroyingASubscriptionStopsItsConnect() {
        // Turns the 5 s deadline into 5000 s, so the connect cannot end by itself during the test.
        setTimeScaleForTesting(1000);
        const auto restoreScale = qScopeGuard([] { setTimeScaleForTesting(0.1); });
        test::FullListenQueue daemon(socketPath());
        auto subscription = std::make_unique<DaemonSubscription>(daemon.path());
        SubscriptionRecorder recorder(*subscription);
        subscription->start();
        // Gives the reader time to get into its connect before it is destroyed.
        QTest::qWait(100);
        subscription.reset();
        QCOMPARE(recorder.events(), QStringList{});
    }

    // A socket served by another, unprivileged user is refused before anything is sent.
    void untrustedPeerIsRefused() {
        // Only root can switch the child process to another uid.
        if (::geteuid() != 0)
            QSKIP("serving the socket as another user needs root");
        QTemporaryDir dir(QStringLiteral("/tmp/kr-peer-XXXXXX"));
        QVERIFY(dir.isValid());
        // The directory belongs to root and starts out private. The child runs as another user and
        // needs write and search permission to create its socket there.
        QVERIFY(
            QFile::setPermissions(dir.path(), QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                  QFileDevice::ExeOther | QFileDevice::ReadOwner |
                                                  QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString path = dir.filePath(QStringLiteral("peer.sock"));
        // Filled in before the fork, because building the path allocates memory and the child must
        // not.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.toUtf8().constData());
        // The child uses this pipe to say that it is listening. Without that, the client could
        // connect too early and get the same error text for the wrong reason.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The group is changed first, since a process that has given up root may no longer change
        // it. Each failing step has its own exit code.
        if (child == 0) {
            // Only system calls from here on: this is a copy of a multi-threaded process.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            // Created after the uid change, so the client sees uid 65534 at the other end.
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                    0 ||
                ::listen(listener, 4) != 0)
                ::_exit(2);
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(3);
            // Sent without reading the request, so a client that failed to refuse the peer would
            // get a good reply and the comparison would show it.
            const char reply[] = "{\"result\":\"ok\"}\n";
            // Has no way out: the child runs until the parent kills it.
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection >= 0) {
                    // The client may already have closed. MSG_NOSIGNAL turns that into a failed
                    // send, where SIGPIPE would end the child; the result does not matter.
                    [[maybe_unused]] const ssize_t written =
                        ::send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
                    ::close(connection);
                }
            }
        }
        // Set up right after the fork, so the child is killed and reaped even when a later check
        // fails.
        const auto stopChild = qScopeGuard([child] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        });
        ::close(ready[1]);
        // The parent has closed its own write end, so if the child exits early the read returns 0
        // and the check fails instead of hanging.
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);

        LogCapture log;
        const QString refusal = QStringLiteral("error DaemonClient: Refusing daemon socket: peer "
                                               "uid 65534 is neither root nor this user");
        // The caller gets only the general connect error; the reason is in the log.
        QCOMPARE(exchangeOutcome(path, DaemonCommand::kStatusLine),
                 "error: Cannot connect to daemon");
        QCOMPARE(log.count(refusal), 1);

        DaemonSubscription subscription(path);
        SubscriptionRecorder recorder(subscription);
        subscription.start();
        QTRY_COMPARE(recorder.events(), QStringList{"failed"});
        // The same capture is still running, so the count is cumulative: one refusal from the
        // exchange and one from the subscription.
        QCOMPARE(log.count(refusal), 2);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
KINDREL_TEST_MAIN(TransportTest)
#include "test_transport.moc"
