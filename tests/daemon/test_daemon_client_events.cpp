// DaemonClient: the events of the subscription other than the protection events, delivered
// over a real socket.

#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TimeScale.h"
#include "platform/Preferences.h"
#include "support/DaemonClientHarness.h"
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

// The "progress" column of updates_data holds this type, and QtTest passes column values through
// QVariant, which needs a metatype for them. The macro has to stand at global scope, so it comes
// before the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Turns raw JSON lines into records, in the same order. json::parse throws on malformed text, so
// the lines given here have to be valid JSON; an unreadable "detail" is still a valid string.
QList<json> parse(const QStringList& lines) {
    QList<json> records;
    for (const QString& line : lines)
        records.append(json::parse(line.toStdString()));
    return records;
}

} // namespace

// Each data row runs against its own harness with a client that is already connected. A test
// pushes events as the daemon would and then reads the client's state, its log or its signals.
// push returns once the client has worked through the records, so most checks need no waiting of
// their own.
class DaemonClientEventsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DaemonClientHarness> h;

private slots:
    // QtTest calls this before each data row, so no state carries over from one row to the next.
    // If the connection fails here, QtTest does not run the test function for that row.
    void init() {
        h = std::make_unique<DaemonClientHarness>();
        QVERIFY(h->connectClient());
    }
    // Runs after each row, also when a failed check has left the test function early.
    void cleanup() { h.reset(); }

    // The three flags are the state expected after the whole sequence, not after each single
    // event.
    void conditions_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<bool>("captivePortal");
        QTest::addColumn<bool>("tailscaleBlocking");
        QTest::newRow("tamper detected")
            << QStringList{"tamper_detected"} << true << false << false;
        QTest::newRow("tamper resolved")
            << QStringList{"tamper_detected", "tamper_resolved"} << false << false << false;
        QTest::newRow("captive portal")
            << QStringList{"captive_portal_detected"} << false << true << false;
        // The second condition comes on top of the first: the portal flag stays set while
        // tailscale is blocking.
        QTest::newRow("tailscale blocks the portal")
            << QStringList{"captive_portal_detected", "tailscale_blocking_captive"} << false << true
            << true;
        // The end of the blocking clears its own flag only; the portal is still there.
        QTest::newRow("tailscale resolved")
            << QStringList{"captive_portal_detected", "tailscale_blocking_captive",
                           "tailscale_blocking_resolved"}
            << false << true << false;
        // No tailscale_blocking_resolved is sent in this row, so the portal's end alone has to
        // clear both flags.
        QTest::newRow("portal resolved clears tailscale too")
            << QStringList{"captive_portal_detected", "tailscale_blocking_captive",
                           "captive_portal_resolved"}
            << false << false << false;
        // Event names are matched with their case: TAMPER_RESOLVED counts as unknown, and the
        // tamper flag from the first event stays set.
        QTest::newRow("unknown event")
            << QStringList{"tamper_detected", "TAMPER_RESOLVED"} << true << false << false;
    }
    // The events go out as one batch, so the order in the row is the order in which the client
    // applies them.
    void conditions() {
        QFETCH(QStringList, events);
        QList<json> records;
        for (const QString& event : events)
            records.append(json{{"event", event.toStdString()}});
        QVERIFY(h->push(records));
        QTEST(h->client->state().isTampered, "tampered");
        QTEST(h->client->state().isCaptivePortal, "captivePortal");
        QTEST(h->client->state().isTailscaleBlockingCaptive, "tailscaleBlocking");
    }

    // The columns describe the state after the last event. S and D shorten the optional values;
    // S() and D() stand for "no value".
    void updates_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<std::optional<QString>>("available");
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<UpdateLifecycle>("lifecycle");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("upToDate");
        QTest::addColumn<bool>("mandatory");
        using S = std::optional<QString>;
        using D = std::optional<double>;
        // Most rows start from this event, so a version of 2.0 and a mandatory flag of true in the
        // result were carried over from it.
        const QString available = R"({"event":"update_available","detail":"2.0","mandatory":true})";
        QTest::newRow("available, mandatory")
            << QStringList{available} << S("2.0") << D() << UpdateLifecycle::available << false
            << false << true;
        // The version moves from 2.0 to 2.1, but a missing "mandatory" key does not mean false:
        // the flag set by the first event holds.
        QTest::newRow("available again without mandatory keeps it")
            << QStringList{available, R"({"event":"update_available","detail":"2.1"})"} << S("2.1")
            << D() << UpdateLifecycle::available << false << false << true;
        // The progress travels as text in "detail": the string "0.42" becomes the number 0.42.
        QTest::newRow("downloading")
            << QStringList{available, R"({"event":"update_downloading","detail":"0.42"})"}
            << S("2.0") << D(0.42) << UpdateLifecycle::downloading << false << false << true;
        // Text that is not wholly a finite number leaves the progress as it was. The first event
        // sets 0.3, the second brings for example "42%", and 0.3 remains. Surrounding blanks count
        // as unreadable too, and so do "nan" and "inf", which some number parsers accept. No
        // update_available is sent, hence no version and no mandatory flag.
        for (const char* unreadable : {" 0.42", "0.42 ", "42%", "abc", "", "nan", "inf"}) {
            QTest::addRow("downloading, progress \"%s\" kept", unreadable)
                << QStringList{R"({"event":"update_downloading","detail":"0.3"})",
                               QString::fromStdString(json{
                                   {"event", "update_downloading"},
                                   {"detail", unreadable}}.dump())}
                << S() << D(0.3) << UpdateLifecycle::downloading << false << false << false;
        }
        // With no earlier progress to keep, a missing detail leaves it empty instead of making it
        // 0.
        QTest::newRow("downloading without detail")
            << QStringList{R"({"event":"update_downloading"})"} << S() << D()
            << UpdateLifecycle::downloading << false << false << false;
        // The progress of 1 is dropped once the download is over, while the version 2.0 survives
        // an event without a detail.
        QTest::newRow("ready keeps the version")
            << QStringList{available, R"({"event":"update_downloading","detail":"1"})",
                           R"({"event":"update_ready"})"}
            << S("2.0") << D() << UpdateLifecycle::readyToInstall << false << false << true;
        // Here the detail is a version and replaces the announced one: 2.0 becomes 2.0.1.
        QTest::newRow("ready with a version")
            << QStringList{available, R"({"event":"update_ready","detail":"2.0.1"})"} << S("2.0.1")
            << D() << UpdateLifecycle::readyToInstall << false << false << true;
        // The installing event sets the updating flag and drops the progress of 0.9.
        QTest::newRow("installing")
            << QStringList{available, R"({"event":"update_downloading","detail":"0.9"})",
                           R"({"event":"update_installing"})"}
            << S("2.0") << D() << UpdateLifecycle::installing << true << false << true;
        // The failure ends the updating flag but keeps the offer. Its detail is a reason, so "disk
        // full" must not end up as the version.
        QTest::newRow("failed") << QStringList{available, R"({"event":"update_installing"})",
                                               R"({"event":"update_failed","detail":"disk full"})"}
                                << S("2.0") << D() << UpdateLifecycle::failed << false << false
                                << true;
        // Version, progress and mandatory flag go together; a mandatory flag left behind would
        // refer to an update that is no longer on offer.
        QTest::newRow("up to date clears the update")
            << QStringList{available, R"({"event":"update_downloading","detail":"0.5"})",
                           R"({"event":"update_up_to_date"})"}
            << S() << D() << UpdateLifecycle::upToDate << false << true << false;
        // The reverse order: a new offer has to end the up-to-date flag at once, without waiting
        // for it to expire.
        QTest::newRow("available after up to date")
            << QStringList{R"({"event":"update_up_to_date"})", available} << S("2.0") << D()
            << UpdateLifecycle::available << false << false << true;
    }
    // QTEST compares a value with the named column of the current row, so the columns need no
    // QFETCH here except the events themselves.
    void updates() {
        QFETCH(QStringList, events);
        QVERIFY(h->push(parse(events)));
        DaemonClient& client = *h->client;
        QTEST(client.state().updateAvailable, "available");
        QTEST(client.state().updateProgress, "progress");
        QTEST(client.state().updateLifecycle, "lifecycle");
        QTEST(client.state().isUpdating, "updating");
        QTEST(client.state().isUpToDate, "upToDate");
        QTEST(client.state().isUpdateMandatory, "mandatory");
    }

    // The flag has to fall back by itself, since no later event or status in this test clears it.
    void upToDateShowsForAWhile() {
        setTimeScaleForTesting(0.4); // 5 s become 2 s, far longer than the pushes below
        QVERIFY(h->push(json{{"event", "update_up_to_date"}}));
        QVERIFY(h->client->state().isUpToDate);
        QVERIFY(h->push(json{{"state", "enabled"}})); // a status leaves it alone
        QVERIFY(h->client->state().isUpToDate);
        // Polls while the event loop runs, so that the client's delayed reset can take place.
        QTRY_VERIFY_WITH_TIMEOUT(!h->client->state().isUpToDate, kWaitMs);
    }

    // An empty detail means that the event carries no "detail" key at all.
    void memberTypeChanged_data() {
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QString>("logged");
        QTest::newRow("new type") << std::optional<QString>("teen")
                                  << "Member type changed to: teen";
        QTest::newRow("no type") << std::optional<QString>() << "Member type changed to: unknown";
    }
    // The new type has to reach the published state, the preferences and the log alike.
    void memberTypeChanged() {
        QFETCH(std::optional<QString>, detail);
        QFETCH(QString, logged);
        // Starts from "child" so that the row without a type proves a removal; from an empty start
        // it would pass even if the event did nothing.
        QVERIFY(h->push(json{{"state", "enabled"}, {"member_type", "child"}}));
        json event = {{"event", "member_type_changed"}};
        // The key is left out, not sent as null, when the row has no type.
        if (detail)
            event["detail"] = detail->toStdString();
        QVERIFY(h->push(event));
        QCOMPARE(h->client->state().memberType, detail);
        // The event without a type also removes the stored preference. A status record without
        // member_type differs: it empties the state but leaves the preference alone.
        QCOMPARE(Preferences::string("memberType"), detail);
        QVERIFY(h->log.contains(DaemonClientHarness::info(logged)));
    }

    // followedBy: the handler's own line (empty: nothing more is logged); published: how often
    // the client announces a change.
    void dispatcherLogsEveryEventFirst_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("dispatched");
        QTest::addColumn<QString>("followedBy");
        QTest::addColumn<int>("published");
        // info is a static member, so its address is a plain function pointer that the rows can
        // call by a short name.
        const auto info = &DaemonClientHarness::info;
        QTest::newRow("config changed")
            << R"({"event":"config_changed"})"
            << "Event: config_changed detail: none tid: none"
            << info("Config changed remotely, DNS cache flushed by daemon") << 0;
        // The detail "v3" shows in the dispatcher's line only; the handler's line is the same
        // whatever the detail.
        QTest::newRow("daemon ready")
            << R"({"event":"daemon_ready","detail":"v3"})"
            << "Event: daemon_ready detail: v3 tid: none" << info("Daemon ready") << 0;
        // The id is 2^64 - 1, the largest unsigned 64-bit number. It has to be printed digit for
        // digit, which a signed integer or a double on the way would spoil. The event has no
        // handler line, yet it is still logged.
        QTest::newRow("unknown event with the largest id")
            << R"({"event":"future_event","detail":"x","transition_id":18446744073709551615})"
            << "Event: future_event detail: x tid: 18446744073709551615" << QString() << 0;
        QTest::newRow("update failed, with detail")
            << R"({"event":"update_failed","detail":"disk full"})"
            << "Event: update_failed detail: disk full tid: none"
            << DaemonClientHarness::error("Update failed: disk full") << 1;
        // A missing detail reads "none" in the dispatcher's line but "unknown" in the handler's.
        QTest::newRow("update failed, without detail")
            << R"({"event":"update_failed"})"
            << "Event: update_failed detail: none tid: none"
            << DaemonClientHarness::error("Update failed: unknown") << 1;
    }
    // The position of the lines matters: the dispatcher's line must be the first one, before
    // anything the handler logs.
    void dispatcherLogsEveryEventFirst() {
        QFETCH(QString, event);
        QFETCH(QString, dispatched);
        QFETCH(QString, followedBy);
        QFETCH(int, published);
        QSignalSpy changes(h->client.get(), &DaemonClient::changed);
        // Drops the lines logged while connecting, so that index 0 is the first line of the pushed
        // event.
        h->log.clear();
        QVERIFY(h->push(parse({event})));
        const QStringList lines = h->log.lines();
        // value() yields an empty string for a missing index, so a log that is too short fails the
        // comparison instead of tripping an assertion in the list.
        QCOMPARE(lines.value(0), DaemonClientHarness::info(dispatched));
        if (!followedBy.isEmpty())
            QCOMPARE(lines.value(1), followedBy);
        QCOMPARE(lines.size(), followedBy.isEmpty() ? 2 : 3); // and the barrier's line
        // The barrier adds a log line but no change signal, so the count belongs to the pushed
        // event alone.
        QCOMPARE(changes.count(), published);
    }

    void deviceRevoked_data() {
        QTest::addColumn<bool>("paired");         // a complete pairing is stored
        QTest::addColumn<QString>("storedCode");  // the "configCode" credential; empty: none
        QTest::addColumn<QString>("daemonState"); // empty: no status received yet
        QTest::addColumn<QString>("daemonCode");  // empty: the daemon reports none
        QTest::addColumn<QString>("ignoredLine"); // empty: accepted
        // With neither a configured state nor a stored pairing there is nothing to revoke, so the
        // event is dropped.
        QTest::newRow("neither configured nor paired")
            << false << QString() << "unconfigured" << QString()
            << "Ignoring device_revoked (not paired)";
        QTest::newRow("configured, same code") << false << "CFG1"
                                               << "enabled"
                                               << "CFG1" << QString();
        // The event is refused when both codes are known and differ, here CFG1 from the daemon and
        // CFG2 in the store. A late revocation of an earlier pairing must not wipe the current
        // one.
        QTest::newRow("configured, older code")
            << false << "CFG2"
            << "enabled"
            << "CFG1"
            << "Ignoring device_revoked from old config CFG1 (current: CFG2)";
        // With one of the two codes missing, in this row and the next, no mismatch can be shown
        // and the revocation is accepted.
        QTest::newRow("configured, no stored code") << false << QString() << "enabled"
                                                    << "CFG1" << QString();
        QTest::newRow("configured, daemon reports no code") << false << "CFG2"
                                                            << "enabled" << QString() << QString();
        // The stored pairing alone is enough: the event is accepted though no status has yet
        // marked the client as configured.
        QTest::newRow("paired, before any status")
            << true << "CFG1" << QString() << QString() << QString();
    }
    // Credentials and daemon status are put in place before the event, because the decision to
    // accept it depends on both.
    void deviceRevoked() {
        QFETCH(bool, paired);
        QFETCH(QString, storedCode);
        QFETCH(QString, daemonState);
        QFETCH(QString, daemonCode);
        QFETCH(QString, ignoredLine);
        if (paired)
            storePairing(storedCode, "token", 5);
        else if (!storedCode.isEmpty())
            CredentialStore::shared().save(storedCode, CredentialKey::configCode);
        DaemonClient& client = *h->client;
        if (!daemonState.isEmpty()) {
            json record = {{"state", daemonState.toStdString()},
                           {"profile_name", "Kids"},
                           {"member_type", "child"}};
            if (!daemonCode.isEmpty())
                record["config_code"] = daemonCode.toStdString();
            QVERIFY(h->push(record));
        }
        // Kept so that an ignored event can be shown to leave the status text alone.
        const QString statusBefore = client.state().status;
        // The notification centre is shared by the whole process, so the spy is attached right
        // before the event and counts nothing earlier.
        QSignalSpy revoked(&NotificationCenter::shared(), &NotificationCenter::deviceRevoked);

        QVERIFY(h->push(json{{"event", "device_revoked"}}));
        if (!ignoredLine.isEmpty()) {
            QVERIFY(h->log.contains(DaemonClientHarness::info(ignoredLine)));
            QCOMPARE(revoked.count(), 0);
            QCOMPARE(client.state().status, statusBefore);
            return;
        }
        // An accepted revocation is announced once and wipes whatever described the old pairing,
        // in the state and in the stored member type.
        QCOMPARE(revoked.count(), 1);
        QCOMPARE(client.state().status, QString("Device revoked"));
        QVERIFY(!client.state().isEnabled);
        QVERIFY(!client.state().isConfigured);
        QCOMPARE(client.state().profileName, std::nullopt);
        QCOMPARE(client.state().memberType, std::nullopt);
        QCOMPARE(client.state().configCode, std::nullopt);
        QVERIFY(!Preferences::contains("memberType"));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// the class.
KINDREL_TEST_MAIN(DaemonClientEventsTest)
#include "test_daemon_client_events.moc"
