// The paired state: what start-up reads from the stores, the adoption of a pairing that only
// the daemon knows (through a real status line on a real socket), the member profile from a
// local HTTP server, the member type, and unpairing.
#include "credentials/CredentialStore.h"
#include "foundation/LogCapture.h"
#include "pairing/PairingService.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "support/DaemonClientHarness.h"
#include "support/RecordingBackend.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <memory>
#include <optional>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;
using Reply = HttpServer::Reply;
using S = std::optional<QString>;

namespace {

// The 7 is the device id the tests store. With another id the fetch would ask for another path,
// and the answers queued under this one would not be used.
const QString kProfilePath = QStringLiteral("/api/devices/7/member/profile");
const QString kToken = QString(64, QLatin1Char('a'));

// No value means the key is not touched, so a row's absent credential is absent only because
// init() has emptied the stores. A failed save marks the test as failed but returns from this
// helper only.
void storeCredential(const QString& key, const S& value) {
    if (value)
        QVERIFY(CredentialStore::shared().save(*value, key));
}

// As with credentials, no value leaves the key as it is and does not store an empty string in its
// place.
void storePreference(const QString& key, const S& value) {
    if (value)
        Preferences::setString(key, *value);
}

// Pairing lines and the credential-read signposts, in order.
QStringList pairingAndCredentialLines(const LogCapture& log) {
    // Each kept line is cut at its first # and trimmed, so whatever follows that sign may differ
    // from run to run without breaking the comparison.
    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.contains(QLatin1String(" Pairing: ")) ||
            line.contains(QLatin1String("PairingCredentialReads")))
            lines.append(line.section(QLatin1Char('#'), 0, 0).trimmed());
    }
    return lines;
}

} // namespace

class PairedStateTest : public QObject {
    Q_OBJECT
private:
    // The service is one shared object, so what it publishes carries over from test to test until
    // the stores are read again.
    PairingService& pairing = PairingService::shared();

    // Runs a member-profile fetch to its end.
    bool fetchProfile() {
        const auto outcome = finishTask(pairing.fetchMemberProfile());
        // True says that the task ended without an exception, not that a profile arrived: the
        // failure rows expect true as well.
        return outcome->done && !outcome->error;
    }

private slots:
    // Runs before every test function and data row. The stores are emptied first and read
    // afterwards; the other way round the service would keep publishing the previous test's
    // pairing.
    void init() {
        resetStores();
        pairing.readStoredPairing();
    }

    void startUpReads_data() {
        QTest::addColumn<S>("configCode");
        QTest::addColumn<S>("deviceToken");
        QTest::addColumn<qint64>("deviceId"); // 0: not stored
        QTest::addColumn<S>("storedName");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("partial");

        QTest::newRow("complete") << S("CFG") << S(kToken) << qint64(7) << S("Kids") << true
                                  << false;
        QTest::newRow("complete without a profile name")
            << S("CFG") << S(kToken) << qint64(7) << S() << true << false;
        // Config code and token are there but the device id is not, so the pairing is partial.
        QTest::newRow("device id 0")
            << S("CFG") << S(kToken) << qint64(0) << S("Kids") << false << true;
        // An empty config code is stored but does not count as one, so the two other parts make
        // this a partial pairing.
        QTest::newRow("empty config code")
            << S("") << S(kToken) << qint64(7) << S("Kids") << false << true;
        QTest::newRow("token only") << S() << S(kToken) << qint64(0) << S() << false << true;
        QTest::newRow("device id only") << S() << S() << qint64(7) << S() << false << true;
        // A leftover profile name is no trace of a pairing: without code, token and id the state
        // is neither paired nor partial.
        QTest::newRow("empty stores") << S() << S() << qint64(0) << S("Kids") << false << false;
    }
    void startUpReads() {
        QFETCH(S, configCode);
        QFETCH(S, deviceToken);
        QFETCH(qint64, deviceId);
        QFETCH(S, storedName);
        QFETCH(bool, paired);
        QFETCH(bool, partial);
        storeCredential(CredentialKey::configCode, configCode);
        storeCredential(CredentialKey::deviceToken, deviceToken);
        if (deviceId)
            Preferences::setInteger("deviceId", deviceId);
        storePreference("pairedProfileName", storedName);
        // Stored in every row, paired or not, so the unpaired rows show that these values are held
        // back and not merely missing.
        Preferences::setString("memberType", "teen");
        Preferences::setString("memberFamilyName", "Lee");
        // The raw bytes of the credentials file, to be compared after the read. In rows that store
        // no credential the file may not exist, which counts as empty both times.
        const QByteArray credentialsBefore = [] {
            QFile file(CredentialStore::shared().credentialsFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // Starts after the stores are filled, so the lines compared below come from the read
        // alone.
        LogCapture log;

        pairing.readStoredPairing();

        QCOMPARE(pairing.isPaired(), paired);
        // The name falls back to "Protected Device" only when paired. In the row with device id 0
        // the stored "Kids" is not published.
        QCOMPARE(pairing.profileName(), paired ? S(storedName.value_or("Protected Device")) : S());
        QCOMPARE(pairing.memberType(), paired ? S("teen") : S());
        QCOMPARE(pairing.familyName(), paired ? S("Lee") : S());
        // The list is compared whole, so the partial-state line must come between the begin and
        // end signposts, and a complete or empty state must add no line of its own.
        QStringList expected{"info PointsOfInterest: begin PairingCredentialReads"};
        if (partial)
            expected << "info Pairing: Partial pairing state detected, waiting for daemon status";
        expected << "info PointsOfInterest: end PairingCredentialReads";
        QCOMPARE(pairingAndCredentialLines(log), expected);
        // A partial state is left for the daemon to settle: nothing is deleted.
        QFile file(CredentialStore::shared().credentialsFilePath());
        QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), credentialsBefore);
        QCOMPARE(Preferences::integer("deviceId"),
                 deviceId ? std::optional<qint64>(deviceId) : std::nullopt);
    }

    // stored: what the stores hold when the status arrives: "nothing", "partial" (the token and
    // device id survived, the config code did not) or "complete".
    void daemonPairingIsAdopted_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("withProfile");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<S>("deviceNameBefore");
        QTest::addColumn<S>("deviceName"); // none: not adopted
        QTest::newRow("partial, named host")
            << "partial"
            << "enabled" << true << "study-pc" << S() << S("study-pc");
        // An empty host name is not used as the device name; "Mac" is stored in its place.
        QTest::newRow("partial, host without a name") << "partial"
                                                      << "enabled" << true << "" << S() << S("Mac");
        // A device name already in the preferences wins over the host name.
        QTest::newRow("partial, device name kept")
            << "partial"
            << "enabled" << true << "study-pc" << S("Sam's laptop") << S("Sam's laptop");
        QTest::newRow("nothing stored, configured, named")
            << "nothing"
            << "enabled" << true << "study-pc" << S() << S("study-pc");
        // Without a profile name in the status nothing is adopted, even though the daemon says it
        // is enabled.
        QTest::newRow("nothing stored, configured, unnamed")
            << "nothing"
            << "enabled" << false << "study-pc" << S() << S();
        QTest::newRow("nothing stored, unconfigured")
            << "nothing"
            << "unconfigured" << true << "study-pc" << S() << S();
        // No expected name here means that nothing is adopted, not that the device ends up
        // unpaired: it keeps the pairing it had.
        QTest::newRow("already paired") << "complete"
                                        << "enabled" << true << "study-pc" << S() << S();
    }
    void daemonPairingIsAdopted() {
        QFETCH(QString, stored);
        QFETCH(QString, state);
        QFETCH(bool, withProfile);
        QFETCH(QString, hostName);
        QFETCH(S, deviceNameBefore);
        QFETCH(S, deviceName);
        const bool partial = stored == QLatin1String("partial");
        // True for "partial" and "complete", the two cases in which a profile fetch has a token to
        // send.
        const bool withToken = stored != QLatin1String("nothing");
        // Taken from the expected name: a row that lists a device name expects adoption, and a row
        // without one expects none.
        const bool adopted = deviceName.has_value();
        AppInfo::overrideForTesting(AppInfoValues{S("1.0"), S("1"), hostName, "6.1", "Linux"});
        // Creating the harness empties the stores, so everything a row needs stored has to be
        // written after this line.
        DaemonClientHarness h; // clean stores
        RecordingBackend backend(RecordingBackend::notFound());
        if (stored == QLatin1String("complete"))
            storePairing("CFG1", kToken, 7);
        // Queues one answer for each of the two fetches awaited below, and none when no token is
        // stored.
        for (int i = 0; withToken && i < 2; ++i)
            backend.queueJson(
                kProfilePath, 200,
                R"({"id":1,"first_name":"Sam","age_group":"child","family_name":"Lee"})");
        // The config code is left out, which is what makes the state partial. The member type and
        // family name are stored to see which of them the restore publishes.
        if (partial) {
            QVERIFY(CredentialStore::shared().save(kToken, CredentialKey::deviceToken));
            Preferences::setInteger("deviceId", 7);
            Preferences::setString("memberType", "teen");
            Preferences::setString("memberFamilyName", "Lee");
        }
        storePreference("pairedDeviceName", deviceNameBefore);
        // init() read the stores while they were empty, so they are read again now that the row's
        // values are in.
        pairing.readStoredPairing();
        const bool pairedBefore = pairing.isPaired();

        QVERIFY(h.connectClient());
        json record = {{"state", state.toStdString()}};
        // Without a profile the key is left out of the record and is not sent as null.
        if (withProfile)
            record["profile_name"] = "Kids";
        QVERIFY(h.push(record));

        // A copy of the lines as they stand after the status was handled. The checks on heartbeat
        // and screen time below use this copy, so lines logged during the wait for the fetches do
        // not count.
        const QStringList lines = h.log.lines();
        QCOMPARE(lines.contains("info Pairing: Restoring pairing state from daemon: Kids"),
                 adopted);
        // A "complete" row is paired before and after without adoption; for the other rows being
        // paired depends on adoption alone.
        QCOMPARE(pairing.isPaired(), adopted || pairedBefore);
        if (withToken) {
            // The member profile is fetched with the stored token, by the restore or the
            // deferred start and by the services the first status starts. Both fetches end
            // before the test does, so neither reaches a later test's log.
            QTRY_COMPARE_WITH_TIMEOUT(h.log.count("info Pairing: Member profile fetched: Sam"), 2,
                                      kWaitMs);
            QCOMPARE(backend.requests(kProfilePath).first().header("Authorization"),
                     "Bearer " + kToken.toLatin1());
        }
        // The remaining checks hold for adopted pairings only. The app info override is global, so
        // it has to be undone on this way out too.
        if (!adopted) {
            AppInfo::resetForTesting();
            return;
        }
        QCOMPARE(pairing.profileName(), S("Kids"));
        QCOMPARE(Preferences::string("pairedProfileName"), S("Kids"));
        QCOMPARE(Preferences::string("pairedDeviceName"), deviceName);
        // The credential store is the daemon's business here.
        QCOMPARE(CredentialStore::shared().load(CredentialKey::configCode), S());
        // The heartbeat and screen-time polling, started right after the restore, find the
        // device paired.
        QVERIFY(!lines.contains("info AppHeartbeat: Not paired, skipping app heartbeat"));
        QVERIFY(!lines.contains("info ScreenTime: Not paired, skipping screen time polling"));
        // By now both profile answers have arrived with the age group "child" and "teen" is in the
        // preferences, yet neither is published as the member type.
        if (partial) {
            QCOMPARE(pairing.familyName(), S("Lee"));
            QCOMPARE(pairing.memberType(), S()); // the restore leaves it as it was
        }
        AppInfo::resetForTesting();
    }

    void memberProfile_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<S>("storedType");
        QTest::addColumn<S>("familyName");
        QTest::addColumn<S>("memberType");
        QTest::addColumn<S>("storedFamilyName");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("age group sets the member type")
            << QByteArray(R"({"id":1,"first_name":"Sam","age_group":"teen","family_name":"Lee"})")
            << S() << S("Lee") << S("teen") << S("Lee")
            << QStringList{"info Pairing: Set memberType from ageGroup: teen",
                           "info Pairing: Member profile fetched: Sam"};
        QTest::newRow("stored member type wins over the age group")
            << QByteArray(R"({"id":1,"first_name":"Sam","age_group":"teen","family_name":"Lee"})")
            << S("adult") << S("Lee") << S("adult") << S("Lee")
            << QStringList{"info Pairing: Member profile fetched: Sam"};
        // Published and stored values part here: the service goes from "Old" to no family name,
        // while the preference keeps "Old".
        QTest::newRow("no family name keeps the stored one")
            << QByteArray(R"({"id":1,"first_name":"Sam","age_group":"child"})") << S("child") << S()
            << S("child") << S("Old") << QStringList{"info Pairing: Member profile fetched: Sam"};
    }
    void memberProfile() {
        QFETCH(QByteArray, answer);
        QFETCH(S, storedType);
        QFETCH(S, memberType);
        QFETCH(QStringList, lines);
        // Comes before the capture below, so that lines logged while the pairing is stored and
        // read stay out of the comparison.
        storePairingForProfile(storedType);
        RecordingBackend backend(RecordingBackend::notFound());
        backend.queueJson(kProfilePath, 200, answer);
        LogCapture log;

        QVERIFY(fetchProfile());

        const QList<HttpServer::Request> sent = backend.requests(kProfilePath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].header("Authorization"), "Bearer " + kToken.toLatin1());
        QVERIFY(sent[0].body.isEmpty());
        // QTEST looks up the expected value by its column name, which is why this column has no
        // QFETCH above.
        QTEST(pairing.familyName(), "familyName");
        QCOMPARE(pairing.memberType(), memberType);
        QCOMPARE(Preferences::string("memberType"), memberType);
        QCOMPARE(Preferences::string("memberFirstName"), S("Sam"));
        QTEST(Preferences::string("memberFamilyName"), "storedFamilyName");
        // Compared in order: when the age group sets the member type, that line comes before the
        // one reporting the fetch.
        QCOMPARE(log.lines().filter(" Pairing: "), lines);
    }

    void memberProfileFailuresChangeNothing_data() {
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<bool>("haveToken");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("logged"); // the start of the one line logged; empty: none

        // Without a token no request is sent, so the queued answer stays unused and nothing is
        // logged.
        QTest::newRow("no token") << Reply::json(200, "{}") << false << 0 << "";
        // An error status ends the fetch without a log line, unlike an answer that cannot be read.
        QTest::newRow("server error") << Reply::json(500, R"({"id":1})") << true << 1 << "";
        QTest::newRow("answer without age group")
            << Reply::json(200, R"({"id":1,"first_name":"Sam"})") << true << 1
            << "error Pairing: Failed to fetch member profile: ";
        QTest::newRow("connection lost")
            << Reply::partialBodyThenDrop(200, R"({"id":1,"first_name":"Sam"})", 4) << true << 1
            << "error Pairing: Failed to fetch member profile: ";
    }
    void memberProfileFailuresChangeNothing() {
        QFETCH(Reply, answer);
        QFETCH(bool, haveToken);
        QFETCH(int, requests);
        QFETCH(QString, logged);
        storePairingForProfile(S());
        // Removed after the pairing was read, so it is the fetch and not start-up that meets the
        // missing token.
        if (!haveToken)
            CredentialStore::shared().remove(CredentialKey::deviceToken);
        RecordingBackend backend(RecordingBackend::notFound());
        backend.queue(kProfilePath, answer);
        // Created after the setup, so that only signals sent by the fetch are counted.
        QSignalSpy changed(&pairing, &PairingService::changed);
        LogCapture log;

        // The task must end without an exception in every row: failures are handled inside the
        // fetch and do not reach its caller.
        QVERIFY(fetchProfile());

        QCOMPARE(backend.requests(kProfilePath).size(), requests);
        QCOMPARE(changed.count(), 0);
        // "Old" was put there by storePairingForProfile(), so finding it again shows that the
        // failed fetch neither cleared nor replaced it.
        QCOMPARE(pairing.familyName(), S("Old"));
        QCOMPARE(Preferences::string("memberFamilyName"), S("Old"));
        // Two of the answers carry the first name "Sam", but nothing of an answer is stored unless
        // the whole of it can be used.
        QVERIFY(!Preferences::contains("memberFirstName"));
        QVERIFY(!Preferences::contains("memberType"));
        const QStringList lines = log.lines().filter(" Pairing: ");
        QCOMPARE(lines.size(), logged.isEmpty() ? 0 : 1);
        // Only the start of the line is compared, because the error's own text follows it.
        if (!logged.isEmpty())
            QVERIFY2(lines.first().startsWith(logged), qPrintable(lines.first()));
    }

    void updateMemberType_data() {
        QTest::addColumn<S>("before");
        QTest::addColumn<bool>("removedBehindItsBack");
        QTest::addColumn<S>("value");
        QTest::addColumn<S>("stored");
        QTest::addColumn<int>("changes");

        QTest::newRow("set") << S() << false << S("child") << S("child") << 1;
        QTest::newRow("changed") << S("child") << false << S("teen") << S("teen") << 1;
        // Setting no value removes the preference and counts as a change.
        QTest::newRow("cleared") << S("teen") << false << S() << S() << 1;
        // The comparison is with the published value, so an equal value writes nothing.
        QTest::newRow("same value, no write") << S("teen") << true << S("teen") << S() << 0;
        QTest::newRow("both absent") << S() << false << S() << S() << 0;
    }
    void updateMemberType() {
        QFETCH(S, before);
        QFETCH(bool, removedBehindItsBack);
        QFETCH(S, value);
        // Brings both the published and the stored value to the starting point; for a row that
        // starts with none this changes nothing.
        pairing.updateMemberType(before);
        QCOMPARE(Preferences::string("memberType"), before);
        // Makes the two differ: in the "same value" row the service still publishes "teen" while
        // the key is gone, so a write would show by bringing it back.
        if (removedBehindItsBack)
            Preferences::remove("memberType");
        // Created after the first update, whose signal would otherwise be counted as well.
        QSignalSpy changed(&pairing, &PairingService::changed);

        pairing.updateMemberType(value);

        QCOMPARE(pairing.memberType(), value);
        QTEST(Preferences::string("memberType"), "stored");
        QTEST(int(changed.count()), "changes");
    }

    void isChildOrTeen_data() {
        QTest::addColumn<S>("memberType");
        QTest::addColumn<bool>("childOrTeen");
        QTest::newRow("child") << S("child") << true;
        // Case does not matter, but the whole word does: "TEEN" matches, while "children" does not
        // match by its beginning.
        QTest::newRow("teen in capitals") << S("TEEN") << true;
        QTest::newRow("Child") << S("Child") << true;
        QTest::newRow("adult") << S("adult") << false;
        QTest::newRow("children") << S("children") << false;
        QTest::newRow("absent") << S() << false;
    }
    void isChildOrTeen() {
        QFETCH(S, memberType);
        pairing.updateMemberType(memberType);
        QTEST(pairing.isChildOrTeen(), "childOrTeen");
    }

    void clearCredentialsKeepsTheStableId() {
        storeCredential(CredentialKey::stableDeviceId, S("STABLE-1"));
        storeCredential(CredentialKey::configCode, S("CFG"));
        storeCredential(CredentialKey::deviceToken, S(kToken));
        Preferences::setInteger("deviceId", 7);
        const QStringList pairingKeys{"pairedProfileName", "memberType",       "pairedDeviceName",
                                      "memberFirstName",   "memberFamilyName", "deviceConfigCode",
                                      "deviceDohUrl"};
        // Every key gets a value first, so that its absence at the end is the work of
        // clearCredentials().
        for (const QString& key : pairingKeys)
            Preferences::setString(key, "x");
        // A preference that has nothing to do with pairing; it must survive, so the preferences
        // may not simply be wiped.
        Preferences::setBoolean("betaChannelUnlocked", true);
        pairing.readStoredPairing();
        // Without this check the test could pass on a service that was never paired.
        QVERIFY(pairing.isPaired());
        LogCapture log;

        pairing.clearCredentials();

        QVERIFY(!pairing.isPaired());
        QCOMPARE(pairing.profileName(), S());
        QCOMPARE(pairing.memberType(), S());
        QCOMPARE(pairing.familyName(), S());
        CredentialStore& store = CredentialStore::shared();
        // The stable id lies in the same store as the code and the token, so the credentials have
        // to be removed key by key.
        QCOMPARE(store.load(CredentialKey::stableDeviceId), S("STABLE-1"));
        QCOMPARE(store.load(CredentialKey::configCode), S());
        QCOMPARE(store.load(CredentialKey::deviceToken), S());
        QVERIFY(!Preferences::contains("deviceId"));
        for (const QString& key : pairingKeys)
            QVERIFY2(!Preferences::contains(key), qPrintable(key));
        QCOMPARE(Preferences::boolean("betaChannelUnlocked"), std::optional<bool>(true));
        QCOMPARE(log.lines().filter(" Pairing: "),
                 QStringList{"info Pairing: Credentials cleared"});
        // The next start-up finds nothing either.
        pairing.readStoredPairing();
        QVERIFY(!pairing.isPaired());
    }

private:
    // A complete pairing with device id 7, a family name "Old" from an earlier profile, and
    // the given stored member type, as read at start-up.
    void storePairingForProfile(const S& memberType) {
        // The read comes last, because the service publishes what the stores hold at that moment:
        // "Old" and the member type must be in place by then.
        storePairing("CFG", kToken, 7);
        Preferences::setString("memberFamilyName", "Old");
        storePreference("memberType", memberType);
        pairing.readStoredPairing();
    }
};

KINDREL_TEST_MAIN(PairedStateTest)
#include "test_paired_state.moc"
