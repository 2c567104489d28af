// DaemonClient: enable/disable against a real socket, the transition ids of their replies and
// events, the safety timeout, and what a failed or interrupted transition leaves behind.

#include "daemon/DaemonClient.h"
#include "foundation/TimeScale.h"
#include "support/DaemonClientHarness.h"
#include "support/TestEnvironment.h"

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

// Runs one client against a scripted daemon and, after each step of an enable or disable, checks
// the shown state, mostly along with the active transition id and the safety timeout. A typical
// test connects, pushes a starting state, prepares the reply (queued, or held until answerHeld()),
// starts the command as a task and then pushes the events that should end it. Replies and events
// travel separately, so several tests swap their order or leave one out. A new harness is built
// for each test row, so command lists and log counts start afresh. The metatype declaration lets
// optional ids be test data columns.
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

namespace {

// Hands back the client's own coroutine for startTask() to run. Any name other than "enable"
// selects disable, so data rows have to spell the command exactly.
QCoro::Task<void> transition(DaemonClient& client, const QString& name) {
    return name == QLatin1String("enable") ? client.enable() : client.disable();
}

// Without an id the key is left out altogether, not written as null; the rows with an empty id
// depend on that. With 41 the record is {"event":"protection_enabled","transition_id":41}.
json completion(const char* event, std::optional<std::uint64_t> transitionId) {
    json record = {{"event", event}};
    if (transitionId)
        record["transition_id"] = *transitionId;
    return record;
}

// The id goes out as an unsigned JSON number, so values above 2^63 reach the client with every
// digit; staleCompletionEvents() needs this.
QByteArray acceptedWith(std::uint64_t transitionId) {
    return QByteArray::fromStdString(
        json{{"result", "ok"}, {"transition_id", transitionId}}.dump());
}

} // namespace

// The harness is rebuilt by init() for each data row, which is what makes exact checks such as
// commandNames() being {"enable", "status"} possible.
class DaemonClientTransitionsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DaemonClientHarness> h;

    // Starts the transition and waits until the daemon has accepted it with this id.
    bool accept(const QString& name, std::optional<std::uint64_t> transitionId) {
        // Queued before the command starts, so the reply is ready whenever the request arrives. A
        // null id gives a reply with a result and nothing else, which leaves the client without an
        // active id.
        h->daemon.queueReply(name, transitionId ? acceptedWith(*transitionId)
                                                : QByteArray(R"({"result":"ok"})"));
        const auto outcome = startTask(transition(*h->client, name));
        // True means the reply came and was a success. No completion event has been pushed at this
        // point, so the client is still loading and its safety timeout is running.
        return h->finish(outcome) && !outcome->errorText();
    }

private slots:
    void init() { h = std::make_unique<DaemonClientHarness>(); }
    // Qt Test calls this after a failed check as well, so a broken row does not hand its client or
    // daemon on to the next one.
    void cleanup() { h.reset(); }

    void acceptedTransitionCompletes_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("event");
        // This column and the other two outcome columns, isManuallyDisabled and after, are read by
        // name through QTEST, so they have no QFETCH in the test.
        QTest::addColumn<bool>("isEnabled");
        QTest::addColumn<bool>("isManuallyDisabled");
        QTest::addColumn<QString>("after");
        QTest::newRow("enable") << "enable"
                                << "disabled"
                                << "Enabling..."
                                << "protection_enabled" << true << false << "Protected";
        QTest::newRow("disable") << "disable"
                                 << "enabled"
                                 << "Disabling..."
                                 << "protection_disabled" << false << true << "Disabled";
    }
    // Follows one transition through its four stages: requested, accepted with an id, in progress,
    // completed. Loading must last from the first to the last of them.
    void acceptedTransitionCompletes() {
        QFETCH(QString, command);
        QFETCH(QString, before);
        QFETCH(QString, during);
        QFETCH(QString, event);
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        // Starts from the opposite side, with manually_disabled true for the enable row and false
        // for the disable row, so that both flags have to change. The three conditions are raised
        // to show at the end which command clears them.
        QVERIFY(h->push(json{{"state", before.toStdString()},
                             {"manually_disabled", before == "disabled"},
                             {"tampered", true},
                             {"captive_portal", true},
                             {"tailscale_blocking_captive", true}}));

        // With the reply held back, the loading state checked next can only come from the request
        // itself, not from an answer of the daemon.
        h->daemon.setHoldReplies(true);
        const auto outcome = startTask(transition(client, command));
        QVERIFY(client.state().isLoading);
        QCOMPARE(client.state().status, during);
        QVERIFY(h->awaitCommands(1));
        // Compares the bytes on the wire: {"command":"enable"} or {"command":"disable"}, with no
        // further fields.
        QCOMPARE(h->daemon.commands().first(),
                 QByteArray::fromStdString(json{{"command", command.toStdString()}}.dump()));
        // Acceptance is not completion: the client takes over id 41 and arms the safety timeout,
        // but goes on loading until an event ends the transition.
        h->daemon.answerHeld(acceptedWith(41));
        QVERIFY(h->finish(outcome));
        QCOMPARE(outcome->errorText(), std::nullopt);
        QCOMPARE(client.connection().activeTransitionId(), std::optional<std::uint64_t>(41));
        QVERIFY(client.connection().isSafetyTimeoutPending());
        QVERIFY(client.state().isLoading);

        // The progress event carries no id and must neither change the text nor end the
        // transition.
        QVERIFY(h->push(
            json{{"event", command == "enable" ? "protection_enabling" : "protection_disabling"}}));
        QCOMPARE(client.state().status, during);
        // The id equals the active 41, so this event ends the transition: loading stops, the id is
        // dropped and the timeout is disarmed.
        QVERIFY(h->push(completion(event.toUtf8().constData(), 41)));
        QTEST(client.state().isEnabled, "isEnabled");
        QTEST(client.state().isManuallyDisabled, "isManuallyDisabled");
        QTEST(client.state().status, "after");
        QVERIFY(!client.state().isLoading);
        QCOMPARE(client.connection().activeTransitionId(), std::nullopt);
        QVERIFY(!client.connection().isSafetyTimeoutPending());
        // Only a completed disable clears the conditions.
        const bool conditionsKept = command == "enable";
        QCOMPARE(client.state().isTampered, conditionsKept);
        QCOMPARE(client.state().isCaptivePortal, conditionsKept);
        QCOMPARE(client.state().isTailscaleBlockingCaptive, conditionsKept);
    }

    // A reply counts as accepted only if its result is exactly "ok". Any message it carries
    // becomes the error; without one the error is "Unknown error".
    void rejectedTransition_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("with message")
            << "enable" << QByteArray(R"({"result":"error","message":"No config"})") << "No config";
        // The comparison is case-sensitive, so "OK" is a refusal.
        QTest::newRow("upper-case OK")
            << "disable" << QByteArray(R"({"result":"OK"})") << "Unknown error";
        // An id without a result does not make the reply a success, and the 5 must not be kept as
        // the active transition.
        QTest::newRow("no result")
            << "enable" << QByteArray(R"({"transition_id":5})") << "Unknown error";
    }
    void rejectedTransition() {
        QFETCH(QString, command);
        QFETCH(QByteArray, reply);
        QVERIFY(h->connectClient());
        QVERIFY(h->push(json{{"state", command == "enable" ? "disabled" : "enabled"}}));
        // Taken before the command, because the request replaces this text with "Enabling..." or
        // "Disabling...".
        const QString before = h->client->state().status;
        h->daemon.queueReply(command, reply);
        const auto outcome = startTask(transition(*h->client, command));
        QVERIFY(h->finish(outcome));
        QTEST(outcome->errorText().value_or(QString()), "error");
        QVERIFY(!h->client->state().isLoading);
        // No "Enabling..." or "Disabling..." left behind for a transition that never began.
        QCOMPARE(h->client->state().status, before);
        QCOMPARE(h->client->connection().activeTransitionId(), std::nullopt);
        QVERIFY(!h->client->connection().isSafetyTimeoutPending());
    }

    // Two ways to get no reply at all: nobody to connect to, and a connection closed after the
    // command. They give different error texts, and each row names the status that has to come
    // back.
    void failedExchangeRestoresState_data() {
        QTest::addColumn<bool>("daemonRunning");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::newRow("no daemon") << false << "enable"
                                   << "Cannot connect to daemon"
                                   << "Connecting...";
        QTest::newRow("daemon hangs up") << true << "disable"
                                         << "Failed to read response"
                                         << "Protected";
    }
    void failedExchangeRestoresState() {
        QFETCH(bool, daemonRunning);
        QFETCH(QString, command);
        DaemonClient& client = h->makeClient();
        // In the row without a daemon nothing is pushed, so the text to return to is the
        // "Connecting..." of a client that has not connected yet.
        if (daemonRunning) {
            QVERIFY(h->connectClient());
            QVERIFY(h->push(json{{"state", "enabled"}}));
            h->daemon.queueHangUp(command);
        }
        const auto outcome = startTask(transition(client, command));
        QVERIFY(h->finish(outcome));
        QTEST(outcome->errorText().value_or(QString()), "error");
        QVERIFY(!client.state().isLoading);
        QTEST(client.state().status, "status");
        QVERIFY(!client.connection().isSafetyTimeoutPending());
    }

    // Restoring the old text after a failed command must not overwrite news. The daemon reports
    // "disabled" while the reply is outstanding, and that report has to survive the hang-up.
    void failedExchangeKeepsNewerState() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        h->daemon.setHoldReplies(true);
        const auto outcome = startTask(client.disable());
        QVERIFY(h->awaitCommands(1));
        // This replaces "Disabling..." with "Disabled", so the text on show is no longer the one
        // the command put there and must not be rolled back.
        QVERIFY(h->push(json{{"state", "disabled"}}));
        h->daemon.answerHeld(QByteArray()); // hang up
        QVERIFY(h->finish(outcome));
        QCOMPARE(outcome->errorText(), std::optional<QString>("Failed to read response"));
        QCOMPARE(client.state().status, QString("Disabled"));
        QVERIFY(!client.state().isLoading);
    }

    // The completion overtakes the reply. The late reply then makes id 5 active again with no
    // event left to end it, so the safety timeout has to clean up.
    void completionBeforeReplyThenSafetyTimeout() {
        h->daemon.setDefaultReply("status", R"({"state":"enabled"})");
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        h->daemon.setHoldReplies(true);
        const auto outcome = startTask(client.enable());
        QVERIFY(h->awaitCommands(1));

        // No id is active yet, so the event is accepted and loading ends although the command is
        // still waiting for its reply.
        QVERIFY(h->push(completion("protection_enabled", 5)));
        QVERIFY(client.state().isEnabled);
        QVERIFY(!client.state().isLoading);
        QCOMPARE(client.state().status, QString("Protected"));

        // The scale must be set before the reply is released, since the reply arms the timer: 45 s
        // times 0.05 is 2.25 s. Holding is switched off first so that the later status query gets
        // its answer.
        setTimeScaleForTesting(0.05);
        h->daemon.setHoldReplies(false);
        h->daemon.answerHeld(acceptedWith(5));
        QVERIFY(h->finish(outcome));
        // The safety timeout is armed at 2.25 s, time enough to see the transition still
        // active; the status query that follows it gets the transport's full reply time-out.
        setTimeScaleForTesting(1.0);
        // The reply is taken at face value: id 5 becomes active even though its completion has
        // already been seen.
        QCOMPARE(client.connection().activeTransitionId(), std::optional<std::uint64_t>(5));

        const QString timeout =
            DaemonClientHarness::error("Safety timeout: no completion event received in 45s");
        QTRY_VERIFY_WITH_TIMEOUT(h->log.contains(timeout), kWaitMs);
        QCOMPARE(client.connection().activeTransitionId(), std::nullopt);
        QVERIFY(!client.state().isLoading);
        // The timeout leads to exactly one status query. Its default reply, "enabled", brings the
        // text back to "Protected".
        QTRY_COMPARE(h->daemon.commandNames(), (QStringList{"enable", "status"}));
        QVERIFY(h->settle());
        QCOMPARE(client.state().status, QString("Protected"));
        QCOMPARE(h->log.count(timeout), 1);
    }

    // An event is stale when both it and the active transition have an id and the two differ. If
    // either id is absent, the event is accepted.
    void staleCompletionEvents_data() {
        // The value is 9223372036854775813. It does not fit a signed 64-bit integer, and a double
        // cannot tell it from its neighbour ending in 812, so an id that passed through either
        // type would fail these rows.
        constexpr std::uint64_t big = (std::uint64_t(1) << 63) + 5;
        QTest::addColumn<std::optional<std::uint64_t>>("active");
        QTest::addColumn<QString>("event");
        QTest::addColumn<std::optional<std::uint64_t>>("eventId");
        QTest::addColumn<QString>("staleLine"); // empty: accepted
        using Id = std::optional<std::uint64_t>;
        QTest::newRow("enabled, older id") << Id(7) << "protection_enabled" << Id(6)
                                           << "Ignoring stale protection_enabled (tid 6, active 7)";
        QTest::newRow("disabled, older id")
            << Id(7) << "protection_disabled" << Id(6)
            << "Ignoring stale protection_disabled (tid 6, active 7)";
        // Id 8 is newer than the active 7 and is ignored too: the ids are tested for equality, not
        // for order.
        QTest::newRow("error, newer id") << Id(7) << "protection_error" << Id(8)
                                         << "Ignoring stale protection_error (tid 8, active 7)";
        QTest::newRow("ids above 2^63")
            << Id(big) << "protection_enabled" << Id(big - 1)
            << "Ignoring stale protection_enabled (tid 9223372036854775812, active "
               "9223372036854775813)";
        QTest::newRow("same id") << Id(7) << "protection_enabled" << Id(7) << QString();
        QTest::newRow("same id above 2^63")
            << Id(big) << "protection_disabled" << Id(big) << QString();
        QTest::newRow("event without id") << Id(7) << "protection_enabled" << Id() << QString();
        // The reply had no id, so there is nothing to compare 99 with and the event ends the
        // transition.
        QTest::newRow("reply without id") << Id() << "protection_enabled" << Id(99) << QString();
    }
    void staleCompletionEvents() {
        QFETCH(std::optional<std::uint64_t>, active);
        QFETCH(QString, event);
        QFETCH(std::optional<std::uint64_t>, eventId);
        QFETCH(QString, staleLine);
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        // The command is an enable in every row, also where the event is protection_disabled. What
        // decides is the id, not whether the event fits the command.
        QVERIFY(accept("enable", active));
        QCOMPARE(client.connection().activeTransitionId(), active);

        QVERIFY(h->push(completion(event.toUtf8().constData(), eventId)));
        // A stale event leaves a log line and nothing else: loading, text, active id and timeout
        // stay as the accepted enable left them.
        if (!staleLine.isEmpty()) {
            QVERIFY(h->log.contains(DaemonClientHarness::info(staleLine)));
            QVERIFY(client.state().isLoading);
            QCOMPARE(client.state().status, QString("Enabling..."));
            QCOMPARE(client.connection().activeTransitionId(), active);
            QVERIFY(client.connection().isSafetyTimeoutPending());
        } else {
            QVERIFY(!h->log.lines().join('\n').contains("Ignoring stale"));
            QVERIFY(!client.state().isLoading);
            QCOMPARE(client.connection().activeTransitionId(), std::nullopt);
            QVERIFY(!client.connection().isSafetyTimeoutPending());
        }
    }

    // The second reply replaces active id 1 with 2. From then on the completion of the first
    // enable is stale, and protection shows as enabled only after the event with id 2.
    void secondEnableSupersedesFirst() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        QVERIFY(accept("enable", 1));
        QVERIFY(accept("enable", 2));
        QCOMPARE(client.connection().activeTransitionId(), std::optional<std::uint64_t>(2));
        QVERIFY(h->push(completion("protection_enabled", 1)));
        QVERIFY(h->log.contains(
            DaemonClientHarness::info("Ignoring stale protection_enabled (tid 1, active 2)")));
        QVERIFY(!client.state().isEnabled);
        QVERIFY(h->push(completion("protection_enabled", 2)));
        QVERIFY(client.state().isEnabled);
        QCOMPARE(client.state().status, QString("Protected"));
    }

    void protectionError_data() {
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QString>("logged");
        QTest::newRow("with detail") << std::optional<QString>("DNS unreachable")
                                     << "Protection operation failed: DNS unreachable";
        QTest::newRow("without detail")
            << std::optional<QString>() << "Protection operation failed: unknown";
    }
    // An error event ends the transition just as a completion does, but does not say which state
    // the daemon is in, so the client has to ask.
    void protectionError() {
        QFETCH(std::optional<QString>, detail);
        QFETCH(QString, logged);
        // Set before connecting, so that the query after the error finds it. "Disabled" can then
        // be told apart from the "Enabling..." shown until then.
        h->daemon.setDefaultReply("status", R"({"state":"disabled"})");
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        QVERIFY(accept("enable", 3));
        json event = completion("protection_error", 3);
        if (detail)
            event["detail"] = detail->toStdString();
        QVERIFY(h->push(event));
        QVERIFY(h->log.contains(DaemonClientHarness::error(logged)));
        QVERIFY(!client.state().isLoading);
        QCOMPARE(client.connection().activeTransitionId(), std::nullopt);
        QVERIFY(!client.connection().isSafetyTimeoutPending());
        // The status is queried again to show what the daemon really does.
        QTRY_COMPARE(client.state().status, QString("Disabled"));
        QCOMPARE(h->daemon.commandNames(), (QStringList{"enable", "status"}));
    }

    // The transition pending here is a disable that starts from "enabled". Losing the link ends it
    // and clears the conditions, while the last known isEnabled and profile name stay.
    void disconnectDuringPendingEnable() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        QVERIFY(h->push(json{{"state", "enabled"},
                             {"tampered", true},
                             {"captive_portal", true},
                             {"tailscale_blocking_captive", true},
                             {"profile_name", "Kids"}}));
        QVERIFY(accept("disable", 4));

        // The 3 s before reconnecting become 1.5 s: long enough to see the disconnected
        // state on a loaded machine before the reconnect replaces it.
        setTimeScaleForTesting(0.5);
        h->daemon.dropSubscribers();
        QTRY_COMPARE(client.state().status, QString("Disconnected"));
        QVERIFY(!client.connection().isConnected());
        QVERIFY(!client.state().isLoading);
        QCOMPARE(client.connection().activeTransitionId(), std::nullopt);
        QVERIFY(!client.connection().isSafetyTimeoutPending());
        QVERIFY(!client.state().isTampered && !client.state().isCaptivePortal &&
                !client.state().isTailscaleBlockingCaptive);
        QVERIFY(client.state().isEnabled);
        QCOMPARE(client.state().profileName, std::optional<QString>("Kids"));

        // The daemon is still there: the reconnect after 3 s finds it.
        QTRY_COMPARE_WITH_TIMEOUT(h->daemon.subscribeCount(), 2, kWaitMs);
        // The text after a new subscription is "Connected"; no state record has been pushed since
        // the link dropped.
        QTRY_COMPARE_WITH_TIMEOUT(client.state().status, QString("Connected"), kWaitMs);
    }

    // The client is destroyed while its command waits for the reply. The coroutine must still run
    // to its end, without error, and must not rely on the client being there.
    void clientGoneBeforeReply() {
        QVERIFY(h->connectClient());
        h->daemon.setHoldReplies(true);
        const auto outcome = startTask(h->client->enable());
        QVERIFY(h->awaitCommands(1));
        // Done only after the daemon has received the command, so the coroutine is certain to be
        // waiting for the reply at this moment.
        h->client.reset();
        h->daemon.answerHeld(acceptedWith(1));
        QVERIFY(h->finish(outcome));
        QCOMPARE(outcome->errorText(), std::nullopt);
    }
};

KINDREL_TEST_MAIN(DaemonClientTransitionsTest)
#include "test_daemon_client_transitions.moc"
