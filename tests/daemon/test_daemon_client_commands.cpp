// DaemonClient: the maintenance and update commands, clearing the daemon's credentials, the
// stable-identifier query and the reconfiguration of a daemon that lost its pairing.

#include "daemon/DaemonClient.h"
#include "foundation/AppConfig.h"
#include "platform/Preferences.h"
#include "support/DaemonClientHarness.h"
#include "support/JsonCompare.h"
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {

// Turns a row's operation name into the client call, so one test body can drive six commands. The
// arguments are fixed here and have to agree with the wire column: false for setAutoInstall and
// "beta" for setUpdateChannel, both different from the values the client starts with, so that
// acceptance shows as a change.
QCoro::Task<void> run(DaemonClient& client, const QString& operation) {
    if (operation == "flushDNS")
        return client.flushDNS();
    if (operation == "checkUpdate")
        return client.checkUpdate();
    if (operation == "installUpdate")
        return client.installUpdate();
    if (operation == "setAutoInstall")
        return client.setAutoInstall(false);
    if (operation == "setUpdateChannel")
        return client.setUpdateChannel("beta");
    // Reached by any name not matched above, not just "clearDaemonCredentials": a misspelt row
    // would clear the credentials and then fail on its wire text.
    return client.clearDaemonCredentials();
}

// The property each operation changes once the daemon has accepted it.
QString effect(const DaemonClient& client, const QString& operation) {
    if (operation == "installUpdate")
        return client.state().isUpdating ? "updating" : "not updating";
    if (operation == "setAutoInstall")
        return client.state().autoInstall ? "auto" : "notify";
    if (operation == "setUpdateChannel")
        return client.state().updateChannel;
    if (operation == "clearDaemonCredentials")
        return client.state().status;
    // flushDNS and checkUpdate have no property to watch here, so they yield a null string, which
    // matches the null before and accepted columns of their rows.
    return QString();
}

} // namespace

// Tests of single commands against a harness that pairs a DaemonClient with a scripted daemon. The
// usual order is to queue or hold a reply, start the task, finish it, then compare the recorded
// commands, the client state, the stored preferences and the log.
class DaemonClientCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DaemonClientHarness> h;

private slots:
    // Runs before every data row, so each starts with a fresh client that is connected and has
    // been told "enabled". That push is what makes the status "Protected", the before value of the
    // clearDaemonCredentials row. If a check fails here, Qt Test skips the test body.
    void init() {
        h = std::make_unique<DaemonClientHarness>();
        QVERIFY(h->connectClient());
        QVERIFY(h->push(json{{"state", "enabled"}}));
    }
    void cleanup() { h.reset(); }

    void operationAccepted_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("flushDNS") << "flushDNS" << QByteArray(R"({"command":"flush_dns"})")
                                  << QString() << QString();
        QTest::newRow("checkUpdate") << "checkUpdate" << QByteArray(R"({"command":"check_update"})")
                                     << QString() << QString();
        QTest::newRow("installUpdate")
            << "installUpdate" << QByteArray(R"({"command":"install_update"})") << "not updating"
            << "updating";
        // The before value "auto" is the client's default, since init pushes no auto_install. The
        // call sends false, so acceptance must turn it into "notify".
        QTest::newRow("setAutoInstall")
            << "setAutoInstall"
            << QByteArray(R"({"autoInstall":false,"command":"set_auto_install"})") << "auto"
            << "notify";
        QTest::newRow("setUpdateChannel")
            << "setUpdateChannel"
            << QByteArray(R"({"channel":"beta","command":"set_update_channel"})") << "stable"
            << "beta";
        QTest::newRow("clearDaemonCredentials")
            << "clearDaemonCredentials" << QByteArray(R"({"command":"clear_credentials"})")
            << "Protected"
            << "Not paired";
    }

    void operationAccepted() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, wire);
        QFETCH(QString, before);
        DaemonClient& client = *h->client;
        QCOMPARE(effect(client, operation), before);
        // Has to be set before the task starts: the held reply opens a gap between sending and
        // acceptance in which the state can be inspected.
        h->daemon.setHoldReplies(true);
        QSignalSpy changes(&client, &DaemonClient::changed);
        const auto outcome = startTask(run(client, operation));
        QVERIFY(h->awaitCommands(1));
        // Both sides are parsed first, so the row's key order and spacing need not match the bytes
        // sent.
        QCOMPARE_JSON(parsedJson(h->daemon.commands().first()), parsedJson(wire));
        QCOMPARE(changes.count(), 0); // nothing changes before the daemon has accepted
        // The extra "status" text must not reach the client's status: for clearDaemonCredentials
        // the check below still expects "Not paired", not "whatever".
        h->daemon.answerHeld(R"({"result":"ok","status":"whatever"})");
        QVERIFY(h->finish(outcome));
        QCOMPARE(outcome->errorText(), std::nullopt);
        QTEST(effect(client, operation), "accepted");
    }

    // Shares the rows of the accepted case; only operation and before are fetched, because a
    // rejected command must leave the before value standing.
    void operationRejected_data() { operationAccepted_data(); }
    void operationRejected() {
        QFETCH(QString, operation);
        QFETCH(QString, before);
        // Covers the sources of the error text: the daemon's own message, the fallback "Unknown
        // error" when there is no usable message, and the read failure when no reply comes. "OK"
        // in capitals counts as a rejection, so the result is matched case-sensitively, and a null
        // message is treated like a missing one.
        const struct {
            QByteArray reply; // null: the daemon hangs up
            QString error;
        } failures[] = {
            {R"({"result":"error","message":"Unknown channel"})", "Unknown channel"},
            {R"({"result":"OK"})", "Unknown error"},
            {R"({"message":null})", "Unknown error"},
            {QByteArray(), "Failed to read response"},
        };
        DaemonClient& client = *h->client;
        // All failures run on the same client, so each pass also shows that the previous one left
        // it able to send the next command.
        for (const auto& failure : failures) {
            QSignalSpy changes(&client, &DaemonClient::changed);
            h->daemon.setHoldReplies(true);
            // The daemon's command list keeps growing across passes. In the second pass sent is 1,
            // so the wait below is for 2; a fixed count of 1 would be met at once by the earlier
            // command.
            const int sent = static_cast<int>(h->daemon.commands().size());
            const auto outcome = startTask(run(client, operation));
            QVERIFY(h->awaitCommands(sent + 1));
            h->daemon.answerHeld(failure.reply);
            QVERIFY(h->finish(outcome));
            QCOMPARE(outcome->errorText(), std::optional<QString>(failure.error));
            QCOMPARE(changes.count(), 0);
            QCOMPARE(effect(client, operation), before);
        }
    }

    void clearDaemonCredentialsResetsThePairingAndUpdates() {
        DaemonClient& client = *h->client;
        // Moves the fields checked below away from their defaults, since a reset of values that
        // were never set would prove nothing. The events around the status message matter too: the
        // first sets isUpToDate and the last supplies an update progress, and both must hold
        // together before the clearing.
        QVERIFY(h->push(QList<json>{{{"event", "update_up_to_date"}},
                                    {{"state", "enabled"},
                                     {"tampered", true},
                                     {"manually_disabled", true},
                                     {"captive_portal", true},
                                     {"tailscale_blocking_captive", true},
                                     {"profile_name", "Kids"},
                                     {"member_type", "child"},
                                     {"config_code", "CFG1"},
                                     {"update_available", "2.0"},
                                     {"update_channel", "beta"},
                                     {"update_status", "downloading"},
                                     {"update_release_notes", "Notes"},
                                     {"last_update_check", 100},
                                     {"next_update_check", 200},
                                     {"auto_install", false},
                                     {"update_mandatory", true}},
                                    {{"event", "update_downloading"}, {"detail", "0.5"}}}));
        // Leaves a transition in flight, with id 9, so the end of the test can show that clearing
        // credentials does not cancel it.
        h->daemon.queueReply("enable", R"({"result":"ok","transition_id":9})");
        QVERIFY(h->finish(startTask(client.enable())));
        QVERIFY(client.state().isUpToDate);
        QVERIFY(client.state().updateProgress.has_value());
        // Confirms that a cache exists beforehand; otherwise the later check that its keys are
        // gone would pass trivially.
        QVERIFY(Preferences::contains("cachedDaemonTimestamp"));

        const auto outcome = startTask(client.clearDaemonCredentials());
        QVERIFY(h->finish(outcome));
        QCOMPARE(outcome->errorText(), std::nullopt);
        QVERIFY(!client.state().isEnabled);
        QVERIFY(!client.state().isConfigured);
        QVERIFY(!client.state().isManuallyDisabled);
        QCOMPARE(client.state().profileName, std::nullopt);
        QCOMPARE(client.state().memberType, std::nullopt);
        QCOMPARE(client.state().configCode, std::nullopt);
        // The member type is kept in the preferences as well as in memory, and both copies must
        // go.
        QVERIFY(!Preferences::contains("memberType"));
        QCOMPARE(client.state().status, QString("Not paired"));
        QVERIFY(!client.state().isTampered && !client.state().isCaptivePortal &&
                !client.state().isTailscaleBlockingCaptive);
        QCOMPARE(client.state().updateAvailable, std::nullopt);
        QCOMPARE(client.state().updateProgress, std::nullopt);
        QVERIFY(!client.state().isUpdating);
        QVERIFY(!client.state().isUpToDate);
        QCOMPARE(client.state().updateLifecycle, UpdateLifecycle::unknown);
        QCOMPARE(client.state().updateReleaseNotes, std::nullopt);
        QCOMPARE(client.state().lastUpdateCheck, std::nullopt);
        QCOMPARE(client.state().nextUpdateCheck, std::nullopt);
        // Clearing returns this to its default of true, although the daemon had pushed false.
        QVERIFY(client.state().autoInstall);
        QVERIFY(!client.state().isUpdateMandatory);
        // The key doubles as the failure message, so a failing run names the entry that survived.
        for (const char* key :
             {"cachedDaemonIsConfigured", "cachedDaemonConfigCode", "cachedDaemonTimestamp"})
            QVERIFY2(!Preferences::contains(key), key);
        // What the command does not touch.
        QCOMPARE(client.state().updateChannel, QString("beta"));
        // Still loading because of the enable above, whose transition and safety timeout are also
        // left running.
        QVERIFY(client.state().isLoading);
        QCOMPARE(client.connection().activeTransitionId(), std::optional<std::uint64_t>(9));
        QVERIFY(client.connection().isSafetyTimeoutPending());
        // With the cache gone a restart knows nothing yet.
        QCOMPARE(h->makeClient().state().status, QString("Connecting..."));
    }

    void stableDeviceId_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<std::optional<QString>>("error");
        using S = std::optional<QString>;
        QTest::newRow("ok") << QByteArray(R"({"result":"ok","stable_device_id":"A1B2"})")
                            << S("A1B2") << S();
        // An accepted reply without the identifier is still an error, not an empty success.
        QTest::newRow("ok without identifier")
            << QByteArray(R"({"result":"ok"})") << S() << S("Failed to get stable device ID");
        QTest::newRow("failure with message")
            << QByteArray(R"({"result":"error","message":"No hardware UUID"})") << S()
            << S("No hardware UUID");
        // The identifier is ignored unless the result is "ok": the row carries "A1B2" but expects
        // no value.
        QTest::newRow("identifier without ok")
            << QByteArray(R"({"result":"pending","stable_device_id":"A1B2"})") << S()
            << S("Failed to get stable device ID");
    }
    void stableDeviceId() {
        QFETCH(QByteArray, reply);
        h->daemon.queueReply("get_stable_device_id", reply);
        const auto outcome = startTask(h->client->requestStableDeviceId());
        QVERIFY(h->finish(outcome));
        // Compared byte for byte, which works because the command has a single key and so no key
        // order to vary.
        QCOMPARE(h->daemon.commands().first(), QByteArray(R"({"command":"get_stable_device_id"})"));
        QTEST(outcome->value, "value");
        QTEST(outcome->errorText(), "error");
    }

    void reconfigureSendsThePairing_data() {
        QTest::addColumn<std::optional<QString>>("memberType");
        QTest::addColumn<bool>("deviceValuesStored");
        QTest::newRow("everything known") << std::optional<QString>("teen") << true;
        QTest::newRow("nothing optional known") << std::optional<QString>() << false;
    }
    void reconfigureSendsThePairing() {
        QFETCH(std::optional<QString>, memberType);
        QFETCH(bool, deviceValuesStored);
        // These two values are not arguments of reconfigureDaemon; the client takes them from the
        // preferences, so they must be stored before the call.
        if (deviceValuesStored) {
            Preferences::setString("deviceConfigCode", "DEV-CFG");
            Preferences::setString("deviceDohUrl", "https://doh.example/dns-query/abc");
        }
        DaemonClient& client = *h->client;
        // The id 12 in this reply is the one the client must be tracking at the end.
        h->daemon.queueReply("enable", R"({"result":"ok","transition_id":12})");
        QVERIFY(
            h->finish(startTask(client.reconfigureDaemon("CFG1", "tok", 42, "Kids", memberType))));

        // The order matters: the daemon needs its pairing before it is told to enable. This also
        // ensures that the first recorded command, compared below, is configure.
        QCOMPARE(h->daemon.commandNames(), (QStringList{"configure", "enable"}));
        json expected = {{"command", "configure"},
                         {"configCode", "CFG1"},
                         {"deviceId", 42},
                         {"deviceToken", "tok"},
                         {"server", AppConfig::current().dnsServerHost.toStdString()},
                         {"apiBase", (AppConfig::current().backendBaseUrl + "/api").toStdString()},
                         {"profileName", "Kids"}};
        // Optional values are left out of the expected object when unknown, so a key sent with
        // null or an empty string would fail the comparison.
        if (memberType)
            expected["memberType"] = memberType->toStdString();
        if (deviceValuesStored) {
            expected["deviceConfigCode"] = "DEV-CFG";
            expected["deviceDohUrl"] = "https://doh.example/dns-query/abc";
        }
        QCOMPARE_JSON(parsedJson(h->daemon.commands().first()), expected);
        QVERIFY(client.state().isConfigured);
        QCOMPARE(client.state().profileName, std::optional<QString>("Kids"));
        QCOMPARE(client.state().memberType, memberType);
        // With no member type given, the preference must be absent, just as the state holds no
        // value.
        QCOMPARE(Preferences::string("memberType"), memberType);
        QCOMPARE(client.connection().activeTransitionId(), std::optional<std::uint64_t>(12));
        QVERIFY(h->log.contains(
            DaemonClientHarness::info("Daemon reconfigured and enabled from GUI state")));
    }

    void reconfigureFailureIsLogged_data() {
        QTest::addColumn<QByteArray>("configureReply");
        QTest::addColumn<QByteArray>("enableReply");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("configured");
        QTest::newRow("configure rejected")
            << QByteArray(R"({"result":"error","message":"Bad code"})") << QByteArray()
            << "Failed to reconfigure daemon: Bad code" << false;
        // A null configure reply means that the client gets nothing to read. A null enable reply
        // means something else: enable must not be sent at all.
        QTest::newRow("configure unanswered")
            << QByteArray() << QByteArray()
            << "Failed to reconfigure daemon: Failed to read response" << false;
        // Configure has already succeeded when enable is refused, so the client stays configured;
        // only the enabling is lost.
        QTest::newRow("enable rejected")
            << QByteArray(R"({"result":"ok"})") << QByteArray(R"({"result":"no"})")
            << "Failed to reconfigure daemon: Unknown error" << true;
    }
    void reconfigureFailureIsLogged() {
        QFETCH(QByteArray, configureReply);
        QFETCH(QByteArray, enableReply);
        QFETCH(QString, logged);
        DaemonClient& client = *h->client;
        // Undoes the "enabled" state from init, so isConfigured can only become true through a
        // successful configure.
        QVERIFY(h->push(json{{"state", "unconfigured"}}));
        h->daemon.queueReply("configure", configureReply);
        if (!enableReply.isNull())
            h->daemon.queueReply("enable", enableReply);
        const auto outcome = startTask(client.reconfigureDaemon("CFG1", "tok", 42, "Kids", {}));
        QVERIFY(h->finish(outcome));
        // The task itself ends without an error even though the daemon refused; the failure is
        // visible only in the log line checked next.
        QCOMPARE(outcome->errorText(), std::nullopt);
        QVERIFY(h->log.contains(DaemonClientHarness::error(logged)));
        QTEST(client.state().isConfigured, "configured");
        // A failed configure stops the sequence after one command; only the enable row gets as far
        // as two.
        QCOMPARE(h->daemon.commandNames().size(), enableReply.isNull() ? 1 : 2);
        QVERIFY(!h->log.lines().join('\n').contains("Daemon reconfigured and enabled"));
    }
};

KINDREL_TEST_MAIN(DaemonClientCommandsTest)
#include "test_daemon_client_commands.moc"
