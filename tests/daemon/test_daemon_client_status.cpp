// DaemonClient: status records from a real socket, the cached state, the status query and the
// pairing reconciliation that status records drive.

#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "platform/Preferences.h"
#include "support/DaemonClientHarness.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QThreadPool>

#include <sys/stat.h>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {
// The smallest record the client accepts as a status: "state" and nothing else.
json status(const char* state) {
    return json{{"state", state}};
}

// Wall-clock time in seconds with a fraction, the same unit as the "cachedDaemonTimestamp"
// preference, so the two can be subtracted directly.
double secondsNow() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Identifies one write of the preferences file: every write replaces it with a new one.
std::pair<ino_t, long> preferencesFileStamp() {
    struct stat info {};
    // A file that cannot be read gives {0, 0}, so two stamps taken while there is no file compare
    // equal, meaning "not written".
    if (::stat(Preferences::filePath().toLocal8Bit().constData(), &info) != 0)
        return {0, 0};
    // An inode number may be reused after the old file is gone, so the nanosecond part of the
    // modification time is compared as well.
    return {info.st_ino, info.st_mtim.tv_nsec};
}
} // namespace

// Unlike the test of the events, the setup here does not connect. Several tests have to store
// credentials, preferences or daemon replies first, because the client reads the cache on
// construction and may act on the pairing as soon as a status arrives. Each test then calls
// connectClient or makeClient itself.
class DaemonClientStatusTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DaemonClientHarness> h;

private slots:
    void init() { h = std::make_unique<DaemonClientHarness>(); }
    void cleanup() { h.reset(); }

    // "before" is the state pushed first. It matters because the transitional states do not set
    // isEnabled but keep what was there.
    void stateTable_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<bool>("isEnabled");
        QTest::addColumn<bool>("isConfigured");
        QTest::newRow("enabled") << "disabled"
                                 << "enabled"
                                 << "Protected" << false << true << true;
        QTest::newRow("enabled ends a transition") << "enabling"
                                                   << "enabled"
                                                   << "Protected" << false << true << true;
        QTest::newRow("disabled") << "enabled"
                                  << "disabled"
                                  << "Disabled" << false << false << true;
        // During a transition isEnabled keeps its old value until the final state arrives: off
        // while enabling, on while disabling or switching the server. isLoading marks the time in
        // between.
        QTest::newRow("enabling keeps off") << "disabled"
                                            << "enabling"
                                            << "Enabling..." << true << false << true;
        QTest::newRow("disabling keeps on") << "enabled"
                                            << "disabling"
                                            << "Disabling..." << true << true << true;
        QTest::newRow("switching server keeps on") << "enabled"
                                                   << "switching_server"
                                                   << "Switching server..." << true << true << true;
        // The text depends on the stored pairing: with none it is "Not paired", while a paired
        // client shows "Reconnecting..." for the same state.
        QTest::newRow("unconfigured, not paired") << "enabled"
                                                  << "unconfigured"
                                                  << "Not paired" << false << false << false;
        // A state the client does not know still counts as configured, but not as enabled, even
        // though the state before was "enabled".
        QTest::newRow("unknown state shown verbatim")
            << "enabled"
            << "maintenance_mode"
            << "maintenance_mode" << false << false << true;
    }
    // The two records are pushed one after the other, so the second is applied to a client that
    // has fully taken in the first.
    void stateTable() {
        QFETCH(QString, before);
        QFETCH(QString, state);
        QVERIFY(h->connectClient());
        QVERIFY(h->push(status(before.toUtf8().constData())));
        QVERIFY(h->push(status(state.toUtf8().constData())));
        DaemonClient& client = *h->client;
        QTEST(client.state().status, "text");
        QTEST(client.state().isLoading, "isLoading");
        QTEST(client.state().isEnabled, "isEnabled");
        QTEST(client.state().isConfigured, "isConfigured");
    }

    // One client receives three records in turn: a full one, one with nothing but "state", and one
    // with an unknown update status. The order matters, since the second record can only prove a
    // reset after the first has filled the fields.
    void recordFieldsAndTheirDefaults() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        // The values are picked to differ from the defaults checked further down, for example
        // "beta" against "stable" and auto_install false against true. A field that was not read
        // would therefore show up.
        const json full = {{"state", "enabled"},
                           {"dns_active", true},
                           {"tampered", true},
                           {"manually_disabled", true},
                           {"captive_portal", true},
                           {"tailscale_blocking_captive", true},
                           {"profile_name", "Kids"},
                           {"server", "dns.example"},
                           {"uptime_secs", 12},
                           {"update_available", "2.1.0"},
                           {"member_type", "teen"},
                           {"config_code", "CFG1"},
                           {"transition_id", 3},
                           {"update_channel", "beta"},
                           {"update_status", "ready_to_install"},
                           {"update_release_notes", "Fixes"},
                           {"last_update_check", -5},
                           {"next_update_check", 1765860000},
                           {"auto_install", false},
                           {"update_mandatory", true}};
        QVERIFY(h->push(full));
        QVERIFY(client.state().isTampered && client.state().isManuallyDisabled &&
                client.state().isCaptivePortal && client.state().isTailscaleBlockingCaptive);
        QCOMPARE(client.state().profileName, std::optional<QString>("Kids"));
        QCOMPARE(client.state().memberType, std::optional<QString>("teen"));
        // The member type is written to the preferences too, not just to the published state.
        QCOMPARE(Preferences::string("memberType"), std::optional<QString>("teen"));
        QCOMPARE(client.state().configCode, std::optional<QString>("CFG1"));
        QCOMPARE(client.state().updateAvailable, std::optional<QString>("2.1.0"));
        QCOMPARE(client.state().updateChannel, QString("beta"));
        QCOMPARE(client.state().updateLifecycle, UpdateLifecycle::readyToInstall);
        QCOMPARE(client.state().updateReleaseNotes, std::optional<QString>("Fixes"));
        // The check times are signed, and a negative one is passed on unchanged.
        QCOMPARE(client.state().lastUpdateCheck, std::optional<std::int64_t>(-5));
        QCOMPARE(client.state().nextUpdateCheck, std::optional<std::int64_t>(1765860000));
        QVERIFY(!client.state().autoInstall);
        QVERIFY(client.state().isUpdateMandatory);

        // A record with "state" alone resets everything it does not carry.
        QVERIFY(h->push(status("enabled")));
        QVERIFY(!client.state().isTampered && !client.state().isManuallyDisabled &&
                !client.state().isCaptivePortal && !client.state().isTailscaleBlockingCaptive);
        QCOMPARE(client.state().profileName, std::nullopt);
        QCOMPARE(client.state().memberType, std::nullopt);
        // The preference outlives the reset: a status without member_type empties the state but
        // leaves the last known type stored. Removing it is left to events such as
        // member_type_changed without a detail.
        QCOMPARE(Preferences::string("memberType"), std::optional<QString>("teen"));
        QCOMPARE(client.state().configCode, std::nullopt);
        QCOMPARE(client.state().updateAvailable, std::nullopt);
        // Most missing fields become empty or false, but the channel falls back to "stable" and
        // autoInstall, further down, to true.
        QCOMPARE(client.state().updateChannel, QString("stable"));
        QCOMPARE(client.state().updateLifecycle, UpdateLifecycle::unknown);
        QCOMPARE(client.state().updateReleaseNotes, std::nullopt);
        QCOMPARE(client.state().lastUpdateCheck, std::nullopt);
        QCOMPARE(client.state().nextUpdateCheck, std::nullopt);
        QVERIFY(client.state().autoInstall);
        QVERIFY(!client.state().isUpdateMandatory);

        // An update status the client does not know reads as unknown.
        QVERIFY(h->push(json{{"state", "enabled"}, {"update_status", "paused"}}));
        QCOMPARE(client.state().updateLifecycle, UpdateLifecycle::unknown);
    }

    // The same "installing" status is read in two ways, depending on whether it names a version.
    void installingNeedsAVersion_data() {
        QTest::addColumn<bool>("withVersion");
        QTest::addColumn<bool>("isUpdating");
        QTest::newRow("with version") << true << true;
        QTest::newRow("without version") << false << false;
    }
    void installingNeedsAVersion() {
        QFETCH(bool, withVersion);
        QVERIFY(h->connectClient());
        // Gives the client a progress to lose. Without this step the last check could not tell a
        // cleared value from one that was never set.
        QVERIFY(h->push(json{{"event", "update_downloading"}, {"detail", "0.5"}}));
        json record = {{"state", "enabled"}, {"update_status", "installing"}};
        if (withVersion)
            record["update_available"] = "2.0";
        QVERIFY(h->push(record));
        // The lifecycle follows the record in both rows; the version decides only about the
        // updating flag and the progress.
        QCOMPARE(h->client->state().updateLifecycle, UpdateLifecycle::installing);
        QTEST(h->client->state().isUpdating, "isUpdating");
        // With a version the progress of 0.5 stays; without one it is cleared. The
        // update_installing event behaves differently and drops the progress even when a version
        // is known.
        QCOMPARE(h->client->state().updateProgress.has_value(), withVersion);
    }

    // A line that cannot be read is skipped as a whole, without a signal, a log line or a change
    // to the state, and the subscription goes on.
    void unreadableLinesChangeNothing() {
        QVERIFY(h->connectClient());
        QVERIFY(h->push(status("enabled")));
        // Attached after the first status, whose own change must not be counted.
        QSignalSpy changes(h->client.get(), &DaemonClient::changed);
        const QStringList logBefore = h->log.lines();
        // In order: no state, a state of the wrong type, a valid state beside a field of the wrong
        // type, no JSON, and JSON that is not an object. The third must not be applied in part:
        // its "disabled" would turn the text into "Disabled".
        for (const char* line : {"{\"profile_name\":\"no state\"}", "{\"state\":5}",
                                 "{\"state\":\"disabled\",\"tampered\":\"yes\"}", "not json", "[]"})
            h->daemon.push(line);
        // The lines went directly to the fake daemon, which does not wait for the client, so this
        // has to come before the checks. Otherwise they could pass simply because nothing had
        // arrived yet.
        QVERIFY(h->settle());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(h->client->state().status, QString("Protected"));
        QCOMPARE(h->log.lines().size(), logBefore.size() + 1); // the barrier's event line only

        // A line that carries both "event" and "state" is an event.
        QVERIFY(h->push(json{{"event", "tamper_detected"}, {"state", "disabled"}}));
        QVERIFY(h->client->state().isTampered);
        // The "disabled" in the event had no effect; otherwise the text would read "Disabled".
        QCOMPARE(h->client->state().status, QString("Protected"));
    }

    // The cache is used when it is no more than an hour old and its config code equals the stored
    // credential. The expected log line is empty where the cache must be ignored.
    void cachedStateAtConstruction_data() {
        QTest::addColumn<double>("age");
        QTest::addColumn<QString>("cachedCode");
        QTest::addColumn<QString>("storedCode"); // empty: none stored
        QTest::addColumn<bool>("cachedConfigured");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isConfigured");
        QTest::addColumn<QString>("logged");
        const QString restoredTrue = "Restored cached state: isConfigured=true";
        QTest::newRow("fresh, configured")
            << 10.0 << "A"
            << "A" << true << "Checking protection..." << true << restoredTrue;
        // The cache is taken over here as well, as the log line shows, but it says "not
        // configured", so the text is the same as without a cache.
        QTest::newRow("fresh, not configured") << 10.0 << "A"
                                               << "A" << false << "Connecting..." << false
                                               << "Restored cached state: isConfigured=false";
        // Ten seconds under: no slow start-up takes the age past the hour.
        QTest::newRow("just under an hour")
            << 3590.0 << "A"
            << "A" << true << "Checking protection..." << true << restoredTrue;
        // The age counts in whole seconds: the hour itself still restores, whenever within
        // that second the construction comes.
        QTest::newRow("exactly an hour")
            << 3600.0 << "A"
            << "A" << true << "Checking protection..." << true << restoredTrue;
        // One second past the limit of 3600 the cached state no longer counts, and the client
        // starts as if it had none.
        QTest::newRow("over an hour") << 3601.0 << "A"
                                      << "A" << true << "Connecting..." << false << QString();
        // NaN compares false with any limit, so a check written the wrong way round would let it
        // through. It has to count as no usable time.
        QTest::newRow("time no number") << qQNaN() << "A"
                                        << "A" << true << "Connecting..." << false << QString();
        // The cache describes the pairing with code A. With B in the store it belongs to an
        // earlier pairing and must not be shown.
        QTest::newRow("code changed since") << 10.0 << "A"
                                            << "B" << true << "Connecting..." << false << QString();
        // Without a stored code there is nothing to match the cached one against, so the cache is
        // ignored although it is fresh.
        QTest::newRow("no stored code")
            << 10.0 << "A" << QString() << true << "Connecting..." << false << QString();
    }
    // No connection is made in this test, so the state comes from the constructor alone.
    void cachedStateAtConstruction() {
        QFETCH(double, age);
        QFETCH(QString, cachedCode);
        QFETCH(QString, storedCode);
        QFETCH(bool, cachedConfigured);
        QFETCH(QString, logged);
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // A NaN age gives a NaN time through the subtraction, so that row needs no branch of its
        // own.
        Preferences::setReal("cachedDaemonTimestamp", now - age);
        Preferences::setString("cachedDaemonConfigCode", cachedCode);
        Preferences::setBoolean("cachedDaemonIsConfigured", cachedConfigured);
        if (!storedCode.isEmpty())
            CredentialStore::shared().save(storedCode, CredentialKey::configCode);

        // The preferences and the credential have to be in place by now, because the cached state
        // is read during construction.
        DaemonClient& client = h->makeClient();
        QTEST(client.state().status, "status");
        QTEST(client.state().isConfigured, "isConfigured");
        // Searches for the common start of both messages, so a restore that should not have
        // happened is noticed whatever value it reports.
        const bool restored = h->log.lines().join('\n').contains("Restored cached state");
        QCOMPARE(restored, !logged.isEmpty());
        if (!logged.isEmpty())
            QVERIFY(h->log.contains(DaemonClientHarness::info(logged)));
    }

    // Follows the cache from one client to the next: a status writes it, a new client restores
    // from it, and an "unconfigured" status then overwrites it.
    void everyStatusRefreshesTheCache() {
        // The stored code has to equal the one in the status, or the second client would turn the
        // cache down.
        CredentialStore::shared().save("CFG9", CredentialKey::configCode);
        QVERIFY(h->connectClient());
        // A disabled daemon is still a configured one, so the cached flag becomes true.
        QVERIFY(h->push(json{{"state", "disabled"}, {"config_code", "CFG9"}}));
        QCOMPARE(Preferences::boolean("cachedDaemonIsConfigured"), std::optional<bool>(true));
        QCOMPARE(Preferences::string("cachedDaemonConfigCode"), std::optional<QString>("CFG9"));
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // value_or(0) turns a missing time into 1970, which fails the comparison.
        QVERIFY(qAbs(Preferences::real("cachedDaemonTimestamp").value_or(0) - now) < 60);

        // This client has not heard from the daemon yet; the text can only come from the cache
        // written above.
        QCOMPARE(h->makeClient().state().status, QString("Checking protection..."));

        QVERIFY(h->connectClient());
        QVERIFY(h->push(status("unconfigured")));
        QCOMPARE(Preferences::boolean("cachedDaemonIsConfigured"), std::optional<bool>(false));
        // The code is stored as an empty string, not removed, when the status carries none.
        QCOMPARE(Preferences::string("cachedDaemonConfigCode"), std::optional<QString>(""));
    }

    // At quit the cache's hour starts again only while the cache mirrors the daemon: after a
    // status on the open subscription, or one applied moments ago before the daemon left. A
    // cache from a daemon not heard from in this run keeps its age, so the next start does not
    // take it for fresh.
    void quitKeepsTheCachesTrueAge_data() {
        // Names the scenario; the test body compares this text to decide which steps to take, so
        // the two have to be changed together.
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("daemon never heard from") << "no daemon" << false;
        QTest::newRow("subscribed, no status yet") << "subscribed" << false;
        QTest::newRow("status on the open subscription") << "status" << true;
        QTest::newRow("status just before the daemon left") << "status, then gone" << true;
    }
    void quitKeepsTheCachesTrueAge() {
        QFETCH(QString, run);
        QFETCH(bool, refreshed);
        CredentialStore::shared().save("CFG1", CredentialKey::configCode);
        // 7200 s is well past the hour for which a cache counts, so a wrong refresh would turn a
        // stale cache into a fresh one.
        const double twoHoursAgo = secondsNow() - 7200;
        Preferences::setReal("cachedDaemonTimestamp", twoHoursAgo);
        Preferences::setString("cachedDaemonConfigCode", "CFG1");
        Preferences::setBoolean("cachedDaemonIsConfigured", true);
        // The status leaves the cached values as they are, so only the quit writes the time.
        const json same = {{"state", "enabled"}, {"config_code", "CFG1"}};
        // The daemon is stopped before the client tries to connect. Waiting for the text makes
        // sure that the attempt has failed before the time is refreshed.
        if (run == QLatin1String("no daemon")) {
            h->daemon.stop();
            h->makeClient().connect();
            QTRY_COMPARE(h->client->state().status, QString("Daemon not running"));
        } else {
            QVERIFY(h->connectClient());
            // Applying the status renews a time this old by itself, so the old time is put back
            // afterwards. Without that, the last check would pass even if the refresh did nothing.
            if (run != QLatin1String("subscribed")) {
                QVERIFY(h->push(same));
                Preferences::setReal("cachedDaemonTimestamp", twoHoursAgo);
            }
            // Waits until the client has noticed the loss; before that it would still count as
            // subscribed and the row would repeat the previous one.
            if (run == QLatin1String("status, then gone")) {
                h->daemon.dropSubscribers();
                QTRY_VERIFY(!h->client->connection().isConnected());
            }
        }

        // Calls directly what is to happen at quit, without ending the application.
        h->client->refreshCacheTimestamp();

        const double timestamp = Preferences::real("cachedDaemonTimestamp").value_or(0);
        // A refreshed time is compared with a margin of 60 s, an untouched one for exact equality,
        // so that even a small rewrite would be noticed.
        if (refreshed)
            QVERIFY(qAbs(timestamp - secondsNow()) < 60);
        else
            QCOMPARE(timestamp, twoHoursAgo);
    }

    // Observers hear of a status once, after every field and the preferences it writes; a
    // status that changes nothing is not published at all.
    void statusIsPublishedWhole() {
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        // Starts from "unconfigured" so that the next record changes several fields at once. If
        // they were published one by one, more than one signal would be seen.
        QVERIFY(h->push(status("unconfigured")));
        QStringList seen;
        // The lambda runs inside the signal and reads state and preferences at that very moment,
        // so a value written after the signal would show up as its old one. It adds two entries
        // per signal.
        QObject::connect(&client, &DaemonClient::changed, &client, [&] {
            seen << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(client.state().isConfigured)
                        .arg(client.state().isEnabled)
                        .arg(client.state().status, client.state().memberType.value_or("-"),
                             Preferences::string("memberType").value_or("-"))
                 << QStringLiteral("cache %1")
                        .arg(Preferences::boolean("cachedDaemonIsConfigured").value_or(false));
        });
        const json enabled = {{"state", "enabled"}, {"member_type", "child"}};
        QVERIFY(h->push(enabled));
        // In order: configured, enabled, status text, member type in the state and member type in
        // the preferences; then the cached flag. Exactly two entries mean exactly one signal.
        QCOMPARE(seen, (QStringList{"1 1 Protected child child", "cache 1"}));
        QVERIFY(h->push(QList<json>{enabled, enabled}));
        // Still the two entries of the first signal: neither of the two repeated records was
        // published.
        QCOMPARE(seen.size(), 2);
    }

    // Repeating statuses leave the preferences file alone; a change of the cached values, or a
    // stored time over a minute old (or no number at all), writes it.
    void cacheIsWrittenOnChange_data() {
        QTest::addColumn<double>("storedAge"); // seconds; NaN stands for "no number"
        QTest::addColumn<QString>("configCode");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("timestampRefreshed");
        // 5 s is under the minute and the code is unchanged, so both the file and the time stay as
        // they are.
        QTest::newRow("same status, fresh") << 5.0 << "CFG1" << false << false;
        QTest::newRow("same status, 61 s old") << 61.0 << "CFG1" << true << true;
        // A negative age puts the stored time two minutes into the future, as after a clock set
        // back. Such a time has to be replaced, or it would look fresh for too long.
        QTest::newRow("same status, time ahead") << -120.0 << "CFG1" << true << true;
        QTest::newRow("same status, time no number") << qQNaN() << "CFG1" << true << true;
        // A changed value is written at once, however fresh the time is, and the time is renewed
        // along with it.
        QTest::newRow("new config code") << 5.0 << "CFG2" << true << true;
    }
    // The first status fills the cache, the time is then set to the age of the row, and the second
    // status decides whether the file is written.
    void cacheIsWrittenOnChange() {
        QFETCH(double, storedAge);
        QFETCH(QString, configCode);
        QFETCH(bool, timestampRefreshed);
        QVERIFY(h->connectClient());
        const json first = {{"state", "enabled"}, {"config_code", "CFG1"}};
        QVERIFY(h->push(first));
        const double stored = secondsNow() - storedAge;
        Preferences::setReal("cachedDaemonTimestamp", stored);
        // Taken after setReal, which writes the file itself and would otherwise be counted as a
        // write by the status.
        const auto before = preferencesFileStamp();

        QVERIFY(h->push(json{{"state", "enabled"}, {"config_code", configCode.toStdString()}}));
        // Compares the file and not the values, because writing the same values again would not
        // show in them.
        QTEST(preferencesFileStamp() != before, "written");
        QCOMPARE(Preferences::string("cachedDaemonConfigCode"), std::optional(configCode));
        const double timestamp = Preferences::real("cachedDaemonTimestamp").value_or(0);
        if (timestampRefreshed)
            QVERIFY(qAbs(timestamp - secondsNow()) < 60);
        else
            QCOMPARE(timestamp, stored);
    }

    // A task that a status starts (here the self-reconfiguration) begins only after the status
    // is applied: nothing has reached the thread pool when applyStatus returns.
    void reconfigurationStartsAfterTheStatus() {
        // The pairing has to be stored first: without it an "unconfigured" status starts no
        // reconfiguration.
        storePairing("CFG1", "token", 7);
        QVERIFY(h->connectClient());
        QVERIFY(h->push(status("enabled")));
        // Waits for the shared pool to become idle, so that the count further down can only be
        // raised by the status under test.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        // Called directly instead of through push: push runs the event loop, in which the task
        // could start before the count is read.
        h->client->applyStatus(*decodeDaemonStatus(R"({"state":"unconfigured"})"));
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QCOMPARE(h->client->state().status, QString("Reconnecting..."));
        // Now the event loop runs again, and the task that was put off sends its first command.
        QVERIFY(h->awaitCommands(1));
        QCOMPARE(h->daemon.commandNames().first(), QString("configure"));
    }

    // Three queries in a row: the daemon hangs up, then sends a reply that cannot be decoded, then
    // answers properly. The state from the pushed status is what the failures are measured
    // against.
    void statusQuery() {
        // The default reply serves once the queued answers are used up, which here means the third
        // query.
        h->daemon.setDefaultReply("status", R"({"state":"disabled","profile_name":"Kids"})");
        QVERIFY(h->connectClient());
        DaemonClient& client = *h->client;
        QVERIFY(h->push(json{{"state", "enabled"},
                             {"tampered", true},
                             {"captive_portal", true},
                             {"tailscale_blocking_captive", true}}));

        h->daemon.queueHangUp("status");
        QVERIFY(h->finish(startTask(client.refreshStatus())));
        // The command is compared byte for byte, so it carries no field other than "command".
        QCOMPARE(h->daemon.commands().last(), QByteArray(R"({"command":"status"})"));
        QVERIFY(h->log.contains(
            DaemonClientHarness::error("Status query failed: Failed to read response")));
        QCOMPARE(client.state().status, QString("Daemon unavailable"));
        // The warnings are cleared since nobody can confirm them any longer.
        QVERIFY(!client.state().isTampered && !client.state().isCaptivePortal &&
                !client.state().isTailscaleBlockingCaptive);
        // The failed query does not switch protection off in the state: isEnabled keeps its last
        // known value.
        QVERIFY(client.state().isEnabled);

        // The reply is valid JSON with a known state, but "tampered" has the wrong type. Had it
        // been applied in part, the text would now be "Disabled".
        h->daemon.queueReply("status", R"({"state":"disabled","tampered":"not a boolean"})");
        QVERIFY(h->finish(startTask(client.refreshStatus())));
        QCOMPARE(client.state().status, QString("Daemon unavailable"));

        // Nothing is queued any more, so the default reply arrives and the client recovers from
        // the failure without a new connection.
        QVERIFY(h->finish(startTask(client.refreshStatus())));
        QCOMPARE(client.state().status, QString("Disabled"));
        QCOMPARE(client.state().profileName, std::optional<QString>("Kids"));
    }

    // lostCredential: published as paired, but one credential has gone from the store since.
    void unconfiguredDaemonIsReconfigured_data() {
        // The text follows from being paired, while the reconfiguration needs more: both
        // credentials present and no pairing under way.
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("lostCredential");
        QTest::addColumn<bool>("pairingInProgress");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reconfigures");
        QTest::newRow("paired") << true << QString() << false << "Reconnecting..." << true;
        // A pairing under way configures the daemon itself, so a second configure from here could
        // get in its way. The text stays the same.
        QTest::newRow("paired, pairing in progress")
            << true << QString() << true << "Reconnecting..." << false;
        // A configure command cannot be built without the code, nor without the token in the next
        // row, so no command is sent.
        QTest::newRow("paired, config code gone")
            << true << CredentialKey::configCode << false << "Reconnecting..." << false;
        QTest::newRow("paired, device token gone")
            << true << CredentialKey::deviceToken << false << "Reconnecting..." << false;
        QTest::newRow("not paired") << false << QString() << false << "Not paired" << false;
    }
    // Checks the first reaction to an "unconfigured" status and then, in the row that
    // reconfigures, goes through the two commands step by step.
    void unconfiguredDaemonIsReconfigured() {
        QFETCH(bool, paired);
        QFETCH(QString, lostCredential);
        QFETCH(bool, pairingInProgress);
        QFETCH(bool, reconfigures);
        if (paired)
            storePairing("CFG1", "token", 7);
        // Removed after the pairing was stored, so the client still takes itself for paired while
        // the credential is missing.
        if (!lostCredential.isEmpty())
            QVERIFY(CredentialStore::shared().remove(lostCredential));
        // Held replies stop the exchange after each command, so the state in between can be
        // checked before the next step.
        h->daemon.setHoldReplies(true);
        QVERIFY(h->connectClient());
        // Has to be set before the status arrives, because the status is what triggers the
        // reconfiguration.
        h->client->setPairingInProgress(pairingInProgress);
        QVERIFY(h->push(status("unconfigured")));
        QTEST(h->client->state().status, "text");
        QVERIFY(!h->client->state().isConfigured);
        const QString line =
            DaemonClientHarness::info("Daemon unconfigured but GUI is paired \u2014 reconfiguring");
        QCOMPARE(h->log.contains(line), reconfigures);
        if (!reconfigures) {
            QVERIFY(h->push(status("unconfigured"))); // time for a command to arrive
            QVERIFY(h->daemon.commands().isEmpty());
            return;
        }
        QVERIFY(h->awaitCommands(1));
        // Just one command so far: enable must wait until configure has been answered.
        QCOMPARE(h->daemon.commandNames(), QStringList{"configure"});
        h->daemon.answerHeld(R"({"result":"ok"})");
        QVERIFY(h->awaitCommands(2));
        QCOMPARE(h->daemon.commandNames(), (QStringList{"configure", "enable"}));
        // Once configure is accepted the client counts as configured without waiting for a status
        // from the daemon, and shows "Enabling..." while the second reply is still held.
        QVERIFY(h->client->state().isConfigured);
        QCOMPARE(h->client->state().profileName, std::optional<QString>("Protected Device"));
        QCOMPARE(h->client->state().status, QString("Enabling..."));
        h->daemon.answerHeld(R"({"result":"ok","transition_id":1})");
        // The success line is logged only after the reply to enable has travelled back to the
        // client, hence the polling.
        QTRY_VERIFY(h->log.contains(
            DaemonClientHarness::info("Daemon reconfigured and enabled from GUI state")));
    }
};

// As the class is defined in a .cpp file, the moc output for its Q_OBJECT has to be included below
// it.
KINDREL_TEST_MAIN(DaemonClientStatusTest)
#include "test_daemon_client_status.moc"
