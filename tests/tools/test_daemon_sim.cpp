/*
 * Drives a simulated daemon as a child process and checks it from two sides: JSON lines on a local
 * socket, as a client would send them, and a control channel that scripts states, faults and
 * pushed lines. A typical test starts its own sim, opens a subscription, then sends a command
 * through exchange() or control() and compares the direct answer with what arrives on the
 * subscriber's socket. Records on that socket are consumed strictly in order, so a test has to
 * read, or deliberately skip, every record before the one it wants. Since no sim is shared, the
 * tests don't depend on each other's order.
 */
#include "support/DaemonSimProcess.h"
#include "support/JsonCompare.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocalSocket>

#include <cstdint>
#include <limits>

using namespace kindrel::test;
using json = nlohmann::json;

namespace {

// Kept without its line feed: subscribe() appends one when sending, while the sim's log yields
// lines without it, so the same constant serves for sending and for comparing.
const QByteArray kSubscribe = R"({"command":"status","subscribe":true})";

// A configure command the sim accepts as it stands. The refusal test changes one key of it per
// row, so each refusal has a single cause, and the storage test expects the seven fields besides
// "command" back unchanged.
json configureCommand() {
    return {{"command", "configure"},
            {"configCode", "FAM-42"},
            {"deviceId", 77},
            {"deviceToken", std::string(64, 'a')},
            {"server", "dns.test"},
            {"apiBase", "http://127.0.0.1:9/api"},
            {"profileName", "Kid's Mac"},
            {"memberType", "child"}};
}

// dump() without an indent puts everything on one line and escapes line feeds inside strings, so
// the result can go out as a single protocol line.
QByteArray encode(const json& value) {
    return QByteArray::fromStdString(value.dump());
}

// Sends one command and parses its answer. No reply, a reply cut off before its line feed and text
// that isn't JSON all come back as nullopt, so one QVERIFY on the result covers the three.
std::optional<json> exchangeJson(DaemonSimProcess& sim, const json& command) {
    const auto reply = sim.exchange(encode(command));
    if (!reply || !reply->endsWith('\n'))
        return std::nullopt;
    // The last argument turns exceptions off: bad text gives a discarded value instead of throwing
    // through the test slot, and the next line maps that to nullopt.
    json value = json::parse(reply->chopped(1).toStdString(), nullptr, false);
    return value.is_discarded() ? std::nullopt : std::optional(value);
}

// A subscription whose first status record has been read.
struct Subscriber {
    // Owns the connection, so the subscription lasts as long as this object; letting it go out of
    // scope closes the socket. It also makes the struct movable but not copyable.
    std::unique_ptr<QLocalSocket> socket;
    json firstStatus;
};

// Opens a subscription and waits for the status record that answers it. Once this returns a value,
// the sim has processed the subscribe line, so nothing the test triggers afterwards can be missed,
// and the next record read from the socket is a later push. Gives nullopt if connecting or reading
// fails.
std::optional<Subscriber> subscribe(DaemonSimProcess& sim) {
    auto socket = connectLocal(sim.socketPath());
    if (!socket)
        return std::nullopt;
    socket->write(kSubscribe + '\n');
    const auto status = nextJson(*socket);
    if (!status)
        return std::nullopt;
    return Subscriber{std::move(socket), *status};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake, which then runs once per row. QVERIFY and QCOMPARE return from the slot on failure,
// which is why optionals are verified before they are dereferenced.
class DaemonSimTest : public QObject {
    Q_OBJECT
private slots:
    void everyReceivedLineIsLoggedVerbatim() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);
        QCOMPARE_JSON(subscriber->firstStatus["state"], "unconfigured");

        // Key order, escaping, a carriage return and non-ASCII text must survive unchanged;
        // the sim answers each, even the line that is not JSON.
        const QByteArrayList oneShots{
            R"({"command":"status"})",
            R"({"apiBase":"http:\/\/127.0.0.1\/api","command":"configure"})",
            "{\"command\":\"flush_dns\"}\r",
            "{\"command\":\"set_update_channel\",\"channel\":\"b\xc3\xaata\"}",
            "not json at all",
        };
        // Only a complete line is required as an answer here, whatever it says. Waiting for each
        // reply before sending the next line also fixes the order in which the sim logs them.
        for (const QByteArray& line : oneShots) {
            const auto reply = sim.exchange(line);
            QVERIFY2(reply && reply->endsWith('\n'), line.constData());
        }
        // Written after the subscribe line: recorded, never answered.
        subscriber->socket->write(R"({"command":"enable"})"
                                  "\n");
        // The enable line gets no reply to wait for, so the log is polled until it is complete:
        // five one-shot lines plus the subscribe and enable lines make seven. Comparing the
        // contents before that could catch the log one line short.
        QTRY_COMPARE(sim.loggedLines().size(), oneShots.size() + 2);
        QCOMPARE(sim.loggedLines(),
                 QByteArrayList{kSubscribe} + oneShots + QByteArrayList{R"({"command":"enable"})"});
    }

    // Each option is given a value that can be told from a default, then looked up in the first
    // status. Some fields have no option of their own and must follow from others, such as
    // dns_active from the state.
    void statusOnSubscribeReflectsStartupOptions() {
        DaemonSimProcess sim;
        QVERIFY(sim.start({"--state", "enabled", "--config-code", "FAM-1", "--profile-name", "Kid",
                           "--member-type", "teen", "--update-version", "2.1.0",
                           "--update-mandatory", "--release-notes", "Fixes", "--update-channel",
                           "beta", "--auto-install", "false"}));
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);
        const json& status = subscriber->firstStatus;
        QCOMPARE_JSON(status["state"], "enabled");
        QCOMPARE_JSON(status["dns_active"], true);
        QCOMPARE_JSON(status["config_code"], "FAM-1");
        QCOMPARE_JSON(status["profile_name"], "Kid");
        QCOMPARE_JSON(status["member_type"], "teen");
        QCOMPARE_JSON(status["update_available"], "2.1.0");
        // No option sets this one: an update version given at startup is enough to make the update
        // count as available.
        QCOMPARE_JSON(status["update_status"], "available");
        QCOMPARE_JSON(status["update_mandatory"], true);
        QCOMPARE_JSON(status["update_release_notes"], "Fixes");
        QCOMPARE_JSON(status["update_channel"], "beta");
        QCOMPARE_JSON(status["auto_install"], false);
        // The parser stores a non-negative whole number as unsigned, so this rejects a negative or
        // fractional uptime as well as text.
        QVERIFY(status["uptime_secs"].is_number_unsigned());
        // Strictly greater: a next check planned for the same moment as the last one would fail.
        QVERIFY(status["next_update_check"].get<std::int64_t>() >
                status["last_update_check"].get<std::int64_t>());
    }

    // One row per direction. Each starts in the state opposite to its final one, so the first pass
    // is a real change.
    void transitionRepliesAndEventsShareTheId_data() {
        QTest::addColumn<QString>("initialState");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("startedEvent");
        QTest::addColumn<QString>("finishedEvent");
        QTest::addColumn<QString>("finalState");
        QTest::newRow("enable") << "disabled"
                                << "enable"
                                << "protection_enabling"
                                << "protection_enabled"
                                << "enabled";
        QTest::newRow("disable") << "enabled"
                                 << "disable"
                                 << "protection_disabling"
                                 << "protection_disabled"
                                 << "disabled";
    }
    void transitionRepliesAndEventsShareTheId() {
        QFETCH(QString, initialState);
        QFETCH(QString, command);
        QFETCH(QString, startedEvent);
        QFETCH(QString, finishedEvent);
        QFETCH(QString, finalState);
        // Ids above 2^63 must stay exact, and the second transition gets the next id.
        const std::uint64_t firstId = (std::uint64_t{1} << 63) + 5;
        DaemonSimProcess sim;
        // The id travels as decimal text, 9223372036854775813. A signed 64-bit integer can't hold
        // it, and doubles of that size are 2048 apart, so a detour through one would round it to
        // 2^63 and lose the 5.
        QVERIFY(
            sim.start({"--state", initialState, "--config-code", "FAM-1", "--first-transition-id",
                       QString::number(firstId), "--transition-delay-ms", "5"}));
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);

        // The second pass sends the same command in the state the first one reached, for example
        // enable while already enabled. It must still run a whole transition, now under firstId +
        // 1.
        for (const std::uint64_t id : {firstId, firstId + 1}) {
            const auto reply = exchangeJson(sim, {{"command", command.toStdString()}});
            QVERIFY(reply);
            QCOMPARE_JSON((*reply)["result"], "ok");
            // Checked before get(), which would convert a negative or floating-point number
            // without complaint and could hide how the id was really written.
            QVERIFY((*reply)["transition_id"].is_number_unsigned());
            QCOMPARE((*reply)["transition_id"].get<std::uint64_t>(), id);

            // A transition pushes three records in this order: started event, finished event, then
            // the new status. All three have to be consumed here, or the second pass would begin
            // with leftovers from the first.
            const auto announced = nextJson(*subscriber->socket);
            const auto completed = nextJson(*subscriber->socket);
            const auto status = nextJson(*subscriber->socket);
            QVERIFY(announced && completed && status);
            QCOMPARE_JSON((*announced)["event"], startedEvent.toStdString());
            QCOMPARE((*announced)["transition_id"].get<std::uint64_t>(), id);
            QCOMPARE_JSON((*completed)["event"], finishedEvent.toStdString());
            QCOMPARE((*completed)["transition_id"].get<std::uint64_t>(), id);
            QCOMPARE_JSON((*status)["state"], finalState.toStdString());
            // Set after a disable command and false after enable, so the status tells protection
            // turned off by command from protection that is on.
            QCOMPARE_JSON((*status)["manually_disabled"], command == "disable");
            QCOMPARE((*status)["transition_id"].get<std::uint64_t>(), id);
        }
    }

    void enableNeedsConfiguration() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        const auto reply = exchangeJson(sim, {{"command", "enable"}});
        QVERIFY(reply);
        // Compares the whole object, so an extra field in the refusal, such as a transition id,
        // would fail too.
        QCOMPARE_JSON(*reply, (json{{"result", "error"}, {"message", "Not configured"}}));
    }

    void configureIsStoredAndPushed() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);

        const auto reply = exchangeJson(sim, configureCommand());
        QVERIFY(reply);
        QCOMPARE_JSON((*reply)["result"], "ok");
        const auto pushed = nextJson(*subscriber->socket);
        QVERIFY(pushed);
        // Configuring alone doesn't switch protection on: the state goes from "unconfigured" to
        // "disabled", and it takes an enable command to go further.
        QCOMPARE_JSON((*pushed)["state"], "disabled");
        QCOMPARE_JSON((*pushed)["config_code"], "FAM-42");
        QCOMPARE_JSON((*pushed)["profile_name"], "Kid's Mac");
        QCOMPARE_JSON((*pushed)["member_type"], "child");

        const auto query = sim.control({{"request", "query"}});
        QVERIFY(query);
        QCOMPARE_JSON((*query)["configured"], true);
        // The stored configuration must equal the command minus its name, types included: deviceId
        // has to come back as the number 77, not as text.
        json expected = configureCommand();
        expected.erase("command");
        QCOMPARE_JSON((*query)["configuration"], expected);

        const auto cleared = exchangeJson(sim, {{"command", "clear_credentials"}});
        QVERIFY(cleared);
        QCOMPARE_JSON((*cleared)["result"], "ok");
        const auto afterClear = nextJson(*subscriber->socket);
        QVERIFY(afterClear);
        QCOMPARE_JSON((*afterClear)["state"], "unconfigured");
        // Once credentials are cleared the key is left out of the status altogether; a null in its
        // place would fail here.
        QVERIFY(!afterClear->contains("config_code"));
    }

    void unusableConfigureIsRefused_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("replacement"); // JSON text, empty: the key is removed
        QTest::addColumn<QString>("message");
        // The message depends on how the key is wrong: a key that is absent or null counts as
        // missing, while a value of the wrong type is invalid.
        QTest::newRow("no code") << "configCode"
                                 << ""
                                 << "Missing configCode";
        QTest::newRow("null token") << "deviceToken"
                                    << "null"
                                    << "Missing deviceToken";
        // Text that holds a number is still refused; the sim doesn't convert it.
        QTest::newRow("id as text") << "deviceId"
                                    << "\"77\""
                                    << "Invalid deviceId";
        QTest::newRow("member type number") << "memberType"
                                            << "3"
                                            << "Invalid memberType";
    }
    void unusableConfigureIsRefused() {
        QFETCH(QString, key);
        QFETCH(QString, replacement);
        QFETCH(QString, message);
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        json command = configureCommand();
        // An empty cell can't be parsed as JSON, so it is free to stand for removal. A null has to
        // be written out as "null", which keeps the two cases apart.
        if (replacement.isEmpty())
            command.erase(key.toStdString());
        else
            command[key.toStdString()] = json::parse(replacement.toStdString());

        const auto reply = exchangeJson(sim, command);
        QVERIFY(reply);
        QCOMPARE_JSON((*reply)["result"], "error");
        QCOMPARE_JSON((*reply)["message"], message.toStdString());
        // A refused command must leave the sim unconfigured, even though its remaining fields were
        // acceptable.
        const auto query = sim.control({{"request", "query"}});
        QVERIFY(query);
        QCOMPARE_JSON((*query)["configured"], false);
    }

    void injectedLinesReachSubscribersVerbatim() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);

        const json event = {{"event", "update_available"}, {"detail", "3.0"}, {"mandatory", true}};
        // value_or(nullptr) turns a missing answer into JSON null, so the comparison fails with a
        // readable message instead of dereferencing an empty optional.
        QCOMPARE_JSON(sim.control({{"request", "inject"}, {"json", event}}).value_or(nullptr),
                      (json{{"ok", true}}));
        // A fragment without its line feed is completed by the next injection.
        QVERIFY(sim.control({{"request", "inject"}, {"line", "{\"event\":"}, {"newline", false}}));
        // The line feed is added unless "newline" is false, so this call ends the line begun
        // before it and subscribers see {"event":"daemon_ready"} as one line.
        QVERIFY(sim.control({{"request", "inject"}, {"line", "\"daemon_ready\"}"}}));
        QVERIFY(sim.control({{"request", "inject"}, {"line", "garbage"}}));

        // A "json" injection goes out in the compact form that dump() gives, with no spaces
        // between tokens, which is why encode() can predict its bytes.
        QCOMPARE(nextLine(*subscriber->socket), std::optional(encode(event)));
        QCOMPARE(nextLine(*subscriber->socket),
                 std::optional(QByteArray(R"({"event":"daemon_ready"})")));
        QCOMPARE(nextLine(*subscriber->socket), std::optional(QByteArray("garbage")));
    }

    void scriptedConditionsSendEventThenStatus_data() {
        QTest::addColumn<QString>("request"); // control request, JSON
        QTest::addColumn<QString>("event");   // the event line expected first, JSON
        QTest::addColumn<QString>("changes"); // fields the following status must carry, JSON
        QTest::newRow("tamper") << R"({"request":"tamper","active":true})"
                                << R"({"event":"tamper_detected"})"
                                << R"({"tampered":true})";
        QTest::newRow("tamper resolved") << R"({"request":"tamper","active":false})"
                                         << R"({"event":"tamper_resolved"})"
                                         << R"({"tampered":false})";
        QTest::newRow("tailscale") << R"({"request":"tailscale","active":true})"
                                   << R"({"event":"tailscale_blocking_captive"})"
                                   << R"({"tailscale_blocking_captive":true})";
        // The request names only the portal, yet the tailscale flag must go down with it. This
        // relies on the test body having raised that flag beforehand.
        QTest::newRow("portal resolved clears tailscale")
            << R"({"request":"captive_portal","active":false})"
            << R"({"event":"captive_portal_resolved"})"
            << R"({"captive_portal":false,"tailscale_blocking_captive":false})";
        QTest::newRow("member type") << R"({"request":"member_type_changed","member_type":"teen"})"
                                     << R"({"event":"member_type_changed","detail":"teen"})"
                                     << R"({"member_type":"teen"})";
        // A null here also matches a field that is absent, because the test reads missing fields
        // as null.
        QTest::newRow("revoked") << R"({"request":"device_revoked"})"
                                 << R"({"event":"device_revoked"})"
                                 << R"({"state":"unconfigured","config_code":null})";
        // With no event expected, the first record read must already be the status. dns_active
        // isn't among the fields set; it turns false because the state is no longer "enabled".
        QTest::newRow("set fields") << R"({"request":"set","fields":{"state":"switching_server"}})"
                                    << ""
                                    << R"({"state":"switching_server","dns_active":false})";
    }
    void scriptedConditionsSendEventThenStatus() {
        QFETCH(QString, request);
        QFETCH(QString, event);
        QFETCH(QString, changes);
        DaemonSimProcess sim;
        QVERIFY(sim.start({"--state", "enabled", "--config-code", "FAM-1"}));
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);
        // Done for every row so that the portal row has something to clear. It pushes an event and
        // a status, and both are drained below, otherwise the row's own records would be read two
        // places late. The "tailscale" row then repeats the request and still expects its event.
        QVERIFY(sim.control({{"request", "tailscale"}, {"active", true}}));
        QVERIFY(nextLine(*subscriber->socket) && nextLine(*subscriber->socket));

        QCOMPARE_JSON(sim.control(json::parse(request.toStdString())).value_or(nullptr),
                      (json{{"ok", true}}));
        if (!event.isEmpty()) {
            const auto received = nextJson(*subscriber->socket);
            QVERIFY(received);
            QCOMPARE_JSON(*received, json::parse(event.toStdString()));
        }
        const auto status = nextJson(*subscriber->socket);
        QVERIFY(status);
        const json expected = json::parse(changes.toStdString());
        // Only the fields a row lists are compared, and a field missing from the status counts as
        // null.
        for (const auto& [key, value] : expected.items())
            QCOMPARE_JSON(status->value(key, json()), value);
    }

    void updateLifecycleRunsThroughItsEvents() {
        DaemonSimProcess sim;
        QVERIFY(sim.start({"--transition-delay-ms", "1"}));
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);
        // Returns null once no further line can be read, so the comparison at the call fails
        // instead of looping on.
        const auto nextEvent = [&] {
            // Status records between the events are skipped.
            for (auto line = nextJson(*subscriber->socket); line;
                 line = nextJson(*subscriber->socket)) {
                if (line->contains("event"))
                    return *line;
            }
            return json();
        };

        // No version has been set yet, so the check finds nothing, and an install right after it
        // has to be refused.
        QVERIFY(exchangeJson(sim, {{"command", "check_update"}}));
        QCOMPARE_JSON(nextEvent(), (json{{"event", "update_up_to_date"}}));
        QCOMPARE_JSON(exchangeJson(sim, {{"command", "install_update"}}).value_or(nullptr),
                      (json{{"result", "error"}, {"message", "No update available"}}));

        // From here to the first download record exactly one event may arrive, the one caused by
        // check_update. If set_update sent an event of its own, every later comparison would be
        // off by one.
        QVERIFY(sim.control({{"request", "set_update"}, {"version", "2.0"}, {"mandatory", true}}));
        QVERIFY(exchangeJson(sim, {{"command", "check_update"}}));
        QCOMPARE_JSON(
            nextEvent(),
            (json{{"event", "update_available"}, {"detail", "2.0"}, {"mandatory", true}}));
        QCOMPARE_JSON(exchangeJson(sim, {{"command", "install_update"}}).value_or(nullptr),
                      (json{{"result", "ok"}}));
        // Progress is sent as text, and the last value is "1.0" rather than "1", so the strings
        // must match exactly.
        for (const char* progress : {"0.25", "0.5", "0.75", "1.0"})
            QCOMPARE_JSON(nextEvent(),
                          (json{{"event", "update_downloading"}, {"detail", progress}}));
        QCOMPARE_JSON(nextEvent(), (json{{"event", "update_ready"}, {"detail", "2.0"}}));
        QCOMPARE_JSON(nextEvent(), (json{{"event", "update_installing"}}));
        QCOMPARE_JSON(nextEvent(), (json{{"event", "update_up_to_date"}}));
        // Read directly rather than through nextEvent(), which would skip it: after the last event
        // comes the status showing the installed update as gone.
        const auto status = nextJson(*subscriber->socket);
        QVERIFY(status);
        QCOMPARE_JSON((*status)["update_status"], "up_to_date");
        QVERIFY(!status->contains("update_available"));
    }

    void dropSubscriptionsClosesTheConnection() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);
        // The count can be compared without polling, because subscribe() returned only after the
        // sim had answered the subscription.
        QCOMPARE_JSON(sim.control({{"request", "query"}}).value_or(nullptr)["subscribers"], 1);

        QVERIFY(sim.control({{"request", "drop_subscriptions"}}));
        // The close reaches this socket through the event loop, hence the polling.
        QTRY_COMPARE(subscriber->socket->state(), QLocalSocket::UnconnectedState);
        QCOMPARE_JSON(sim.control({{"request", "query"}}).value_or(nullptr)["subscribers"], 0);
        // The daemon itself is still there.
        QVERIFY(subscribe(sim));
    }

    void silentModeAcceptsButNeverAnswers() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        QVERIFY(sim.control({{"request", "silent"}, {"on", true}}));

        const auto socket = connectLocal(sim.socketPath());
        QVERIFY(socket);
        socket->write(R"({"command":"status"})"
                      "\n");
        // The log proves that the sim has read the command. Without that, the silence checked next
        // might only mean that the line hadn't arrived yet.
        QTRY_COMPARE(sim.loggedLines(), QByteArrayList{R"({"command":"status"})"});
        QVERIFY(!nextLine(*socket, 300));
        // Silent means no answer on an open connection; a closed one would look to a client like a
        // different failure.
        QCOMPARE(socket->state(), QLocalSocket::ConnectedState);

        QVERIFY(sim.control({{"request", "silent"}, {"on", false}}));
        const auto reply = exchangeJson(sim, {{"command", "status"}});
        QVERIFY(reply);
        QCOMPARE_JSON((*reply)["state"], "unconfigured");
    }

    void scriptedFaultsApplyOnce() {
        DaemonSimProcess sim;
        // Started as "disabled" because enable is refused in the unconfigured state, which would
        // spoil the last check.
        QVERIFY(sim.start({"--state", "disabled"}));
        // The refusal isn't tied to a command, whereas the scripted reply below waits for enable.
        // Sending flush_dns first uses up the single refusal and leaves enable to get its script.
        QVERIFY(sim.control({{"request", "refuse"}, {"count", 1}, {"message", "Busy"}}));
        QVERIFY(sim.control(
            {{"request", "script_reply"}, {"command", "enable"}, {"line", R"({"result":"OK"})"}}));

        QCOMPARE_JSON(exchangeJson(sim, {{"command", "flush_dns"}}).value_or(nullptr),
                      (json{{"result", "error"}, {"message", "Busy"}}));
        // The capitals tell the scripted line from the sim's own "ok". exchange() hands back the
        // raw line, line feed included.
        QCOMPARE(sim.exchange(R"({"command":"enable"})"),
                 std::optional(QByteArray(R"({"result":"OK"})"
                                          "\n")));
        // Both commands are sent again to show that each fault is spent and normal answers are
        // back.
        QCOMPARE_JSON(exchangeJson(sim, {{"command", "flush_dns"}}).value_or(nullptr),
                      (json{{"result", "ok"}}));
        QCOMPARE_JSON((*exchangeJson(sim, {{"command", "enable"}}))["result"], "ok");
    }

    // A held reply is the daemon's answer when it read the command, delivered late.
    void heldRepliesArriveWhenReleased() {
        DaemonSimProcess sim;
        QVERIFY(sim.start({"--state", "disabled"}));
        QVERIFY(sim.control({{"request", "hold"}, {"command", "status"}}));

        const auto socket = connectLocal(sim.socketPath());
        QVERIFY(socket);
        socket->write(R"({"command":"status"})"
                      "\n");
        // Each try sends a new query. The wait is essential: if the state changed before the sim
        // had read the command, the held reply would carry the new state.
        QTRY_VERIFY(sim.control({{"request", "query"}}).value_or(nullptr)["held"] == 1);
        // Other commands are answered meanwhile, and change what a new query would see.
        QVERIFY(sim.setFields({{"state", "enabled"}}));
        QCOMPARE_JSON((*exchangeJson(sim, {{"command", "flush_dns"}}))["result"], "ok");
        QCOMPARE(socket->state(), QLocalSocket::ConnectedState);

        // Turning the hold off does two things: it releases the reply already waiting and lets
        // later status commands through at once.
        QVERIFY(sim.control({{"request", "hold"}, {"command", "status"}, {"on", false}}));
        // The late reply still says "disabled", the state when the command was read, while a fresh
        // query on the next line sees "enabled".
        QCOMPARE_JSON(nextJson(*socket).value_or(nullptr)["state"], "disabled");
        QCOMPARE_JSON((*exchangeJson(sim, {{"command", "status"}}))["state"], "enabled");
    }

    void daemonGoesDownAndComesBack() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        const auto subscriber = subscribe(sim);
        QVERIFY(subscriber);

        QVERIFY(sim.control({{"request", "listen"}, {"on", false}}));
        QTRY_COMPARE(subscriber->socket->state(), QLocalSocket::UnconnectedState);
        // The socket file must be gone as well, so a client sees the same as when no daemon is
        // running.
        QVERIFY(!QFile::exists(sim.socketPath()));
        QVERIFY(!connectLocal(sim.socketPath()));

        QVERIFY(sim.control({{"request", "listen"}, {"on", true}}));
        // The path works again for new connections; the old subscription isn't revived, so a
        // client has to subscribe anew.
        QVERIFY(subscribe(sim));
    }

    // A Unix socket file outlives a process that simply dies, so their absence afterwards shows
    // that the sim handled the signal and cleaned up both sockets.
    void sigtermRemovesTheSockets() {
        DaemonSimProcess sim;
        QVERIFY(sim.start());
        QVERIFY(QFile::exists(sim.socketPath()));
        QVERIFY(sim.terminate());
        QVERIFY(!QFile::exists(sim.socketPath()));
        QVERIFY(!QFile::exists(sim.controlPath()));
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included after
// it, or the class won't link.
KINDREL_TEST_MAIN(DaemonSimTest)
#include "test_daemon_sim.moc"
