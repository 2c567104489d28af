// The pairing window's actions end to end: the view model in this process, the daemon and the
// backend simulators as child processes, the app's services talking to them for real.
#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "daemon/DaemonError.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/AppConfig.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingError.h"
#include "pairing/PairingService.h"
#include "pairing/PairingViewModel.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonClientHarness.h"
#include "support/DaemonSimProcess.h"
#include "support/FakePushRegistration.h"
#include "support/FileSizeLimitScope.h"
#include "support/JsonCompare.h"
#include "support/PairingCodes.h"
#include "support/ScopedInstall.h"
#include "support/StartUnpaired.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;
using S = std::optional<QString>;

namespace {

// Given to the daemon simulator at start and expected again as stableDeviceId in the configuration
// it receives.
const QString kSimulatorStableId = QStringLiteral("5F2C9A4E-0000-4000-8000-00000000C0DE");
const QString kDnsHost = QStringLiteral("dns.kindrel.test");
constexpr qint64 kOldDeviceId = 900; // registered with the backend simulator at start
// 64 characters, the same length as the filler in credentialsSizeWithAToken(), so swapping one for
// the other leaves the size of the credentials file alone.
const QString kOldToken = QString(64, QLatin1Char('e'));
// Start of the note shown when the backend accepted the pairing but the daemon did not follow; the
// tests append the daemon's reason.
const QString kNotEnabled =
    QStringLiteral("Pairing succeeded but protection could not be enabled: ");

// A pair answer that leaves out every optional key.
const json kBareAnswer = {{"device_id", 4242},
                          {"profile_id", 7},
                          {"config_code", "bare9c"},
                          {"doh_url", "https://doh.kindrel.test/b"},
                          {"dot_url", "tls://dot.kindrel.test"},
                          {"message", "Device paired"}};

// Stops at the shorter of code and cells, so "AB7" leaves the fourth cell empty and makes an
// incomplete code.
PairingCodeCells cellsOf(const QString& code) {
    PairingCodeCells cells;
    for (int i = 0; i < kPairingCodeLength && i < code.size(); ++i)
        cells[i] = code.mid(i, 1);
    return cells;
}

// Reports only that the task came to its end, not whether it ended in an error, so callers check
// the model's step and error afterwards.
bool finish(QCoro::Task<void>&& task) {
    return finishTask(std::move(task))->done;
}

// The size of the credentials file as it is now, with a device token (of any pairing's
// length) in it.
qint64 credentialsSizeWithAToken() {
    // Measures by really saving a filler token, reading the file size and then putting the earlier
    // state back. A failed save gives -1, which the caller rules out by requiring a size above 0.
    CredentialStore& store = CredentialStore::shared();
    const S token = store.load(CredentialKey::deviceToken);
    if (!store.save(QString(64, QLatin1Char('0')), CredentialKey::deviceToken))
        return -1;
    const qint64 size = QFileInfo(store.credentialsFilePath()).size();
    // The token found at the start is written back, or the filler removed if there was none, so
    // that measuring does not make an unpaired computer look paired.
    if (token)
        store.save(*token, CredentialKey::deviceToken);
    else
        store.remove(CredentialKey::deviceToken);
    return size;
}

// On any other page the result is a readable placeholder, so a failed comparison says what went
// wrong and no null pointer is followed.
QString successName(const PairingViewModel& model) {
    const auto* success = model.step().as<PairingStep::Success>();
    return success ? success->profileName : QStringLiteral("(not on the success page)");
}

} // namespace

// One daemon and one backend simulator serve all tests here, and the app's services are shared
// objects of this process. State therefore carries over from test to test unless init() resets it,
// and a test that changes a simulator or service in a new way needs its reset there.
class PairingViewModelFlowTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    FakePushRegistration m_push;
    // Puts m_push in place of the app's push registration while it exists. It refers to m_push, so
    // it must be released first; the declaration order and cleanupTestCase() both see to that.
    std::unique_ptr<ScopedInstall<PushRegistration>> m_pushOverride;

    // Scripts the backend's handling of a pair request. The script may hold a status and body that
    // replace the answer, or only delay_ms, which keeps the simulator's own answer and sends it
    // later. Returns whether the simulator took the script.
    bool scriptPair(const json& script) {
        json body = script;
        body["endpoint"] = "pair";
        return m_backend.control("script", body).status == 200;
    }
    // The reply is passed as dumped text under "line", so it can be any JSON, including one
    // without the "result" key the client looks for.
    bool scriptDaemonReply(const char* command, const json& reply) {
        return m_daemon.controlOk(
            {{"request", "script_reply"}, {"command", command}, {"line", reply.dump()}});
    }
    // The daemon's state; an empty object when it does not answer.
    json daemonQuery() { return m_daemon.control({{"request", "query"}}).value_or(json::object()); }

    // The Mac was paired before this attempt, and reporting.
    void pairEarlier(const QString& configCode = QStringLiteral("mia7f3c2")) {
        // Writes the pairing straight to storage without a pair request. Id and token are the ones
        // the backend was started with, so it knows this device. They are stored before the two
        // services start, which need them to report.
        storePairing(configCode, kOldToken, kOldDeviceId);
        AppHeartbeatService::shared().start();
        ScreenTimeService::shared().startPolling();
    }
    // A model on the confirmation page of a real preview, as after "Continue".
    std::shared_ptr<PairingViewModel> confirmedModel(const QString& code) {
        const auto model = PairingViewModel::create();
        model->setCharacters(cellsOf(code));
        // Gives null when the preview did not lead to the confirmation page, so callers must check
        // the pointer before use. The preview is a real request and shows up in the backend's log.
        if (!finish(model->submitCode()) || !model->step().is<PairingStep::Confirmation>())
            return nullptr;
        return model;
    }

private slots:
    void initTestCase() {
        // Shortens the app's scaled times to a tenth, so 10 seconds become 1; cleanupTestCase()
        // sets the factor back to 1.
        setTimeScaleForTesting(0.1);
        QVERIFY(m_daemon.start({"--stable-id", kSimulatorStableId, "--transition-delay-ms", "10"}));
        // Registers the earlier device as "900:" followed by its token, matching what
        // pairEarlier() stores.
        QVERIFY(m_backend.start({"--demo-family", "--device",
                                 QStringLiteral("%1:%2").arg(kOldDeviceId).arg(kOldToken)}));
        // Before the first use of any service, so all of them talk to the simulators.
        qputenv("KINDREL_DAEMON_SOCKET", m_daemon.socketPath().toUtf8());
        qputenv("KINDREL_BACKEND_URL", m_backend.baseUrl().toUtf8());
        qputenv("KINDREL_DNS_SERVER_HOST", kDnsHost.toUtf8());
        // The configuration is read again only after the variables are set; the check below
        // confirms that the shared client points at the simulator's socket before any test uses
        // it.
        AppConfig::reload();
        QCOMPARE(DaemonClient::shared().socketPath(), m_daemon.socketPath());
        ServiceCoordinator::install();
        m_pushOverride = std::make_unique<ScopedInstall<PushRegistration>>(m_push);
    }
    void cleanupTestCase() {
        // The real push registration comes back before the simulators go away.
        m_pushOverride.reset();
        QVERIFY(m_backend.stop());
        QVERIFY(m_daemon.terminate());
        setTimeScaleForTesting(1);
    }

    void init() {
        QVERIFY(startUnpaired(m_backend));
        // One row of daemonTroubleOnlyChangesTheNote() stops the daemon from listening. Turning it
        // on again here keeps the following tests independent of that row, and the clearing below
        // needs a daemon that answers.
        QVERIFY(m_daemon.controlOk({{"request", "listen"}, {"on", true}}));
        // The daemon and the client's mirror of it both start unconfigured.
        const auto cleared = startTask(DaemonClient::shared().clearDaemonCredentials());
        QTRY_VERIFY(cleared->done);
        QVERIFY(!cleared->error);
        PushTokenService::shared().setEnabled(true);
    }

    void submitCode_data() {
        QTest::addColumn<QString>("cells"); // "" stands for the code of the test member
        QTest::addColumn<S>("error");
        QTest::addColumn<S>("confirmedMember");
        QTest::newRow("known code") << QString() << S() << S("Noah Berg");
        // All four characters are in the permitted alphabet, so the cells accept them and the
        // refusal can only come from the backend.
        QTest::newRow("unknown code")
            << "WX2Y" << S("Invalid code. Please check and try again.") << S();
    }
    void submitCode() {
        QFETCH(QString, cells);
        QFETCH(S, error);
        QFETCH(S, confirmedMember);
        // The member's code is created here and not in the table, because the data function runs
        // before init() has reset the backend for the row.
        const QString code = cells.isEmpty() ? addPairingCode(m_backend) : cells;
        const auto model = PairingViewModel::create();
        // Typed in lower case: the cells show capitals, the backend gets capitals.
        for (int i = 0; i < kPairingCodeLength; ++i)
            model->enterCellText(i, code.mid(i, 1).toLower());
        // Put there so that the check right after the start shows the old message being cleared
        // before the answer arrives.
        model->setError(QStringLiteral("an earlier failure"));

        const auto outcome = startTask(model->submitCode());
        // The task runs up to its first wait inside startTask(), so loading is already set here
        // with no event loop turn in between.
        QVERIFY(model->isLoading());
        QVERIFY(!model->error());
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);

        QVERIFY(!outcome->error);
        QVERIFY(!model->isLoading());
        QCOMPARE(model->error(), error);
        const auto* confirmation = model->step().as<PairingStep::Confirmation>();
        // On the code page the pointer is null and the comparison is between two empty values,
        // which is what the unknown code expects.
        QCOMPARE(confirmation ? S(confirmation->preview.memberName) : S(), confirmedMember);
        // The cells keep the code after a refusal as well, so the user can correct a single
        // character.
        QCOMPARE(pairingCode(model->characters()), code);
        const QList<json> previews = m_backend.endpointRequests("preview");
        QCOMPARE(previews.size(), 1);
        QCOMPARE_JSON(json::parse(previews[0]["body"].get<std::string>())["code"],
                      code.toStdString());
    }

    // Three of four cells are filled. Both actions return before touching the model or the
    // network, so there is no change signal and no request.
    void incompleteCodeDoesNothing() {
        const auto model = PairingViewModel::create();
        model->setCharacters(cellsOf(QStringLiteral("AB7")));
        QSignalSpy changed(model.get(), &PairingViewModel::changed);

        QVERIFY(finish(model->submitCode()));
        QVERIFY(finish(model->confirmPairing()));

        QCOMPARE(changed.size(), 0);
        QVERIFY(m_backend.control("log").json().empty());
    }

    // previewed: "Continue" ran first, so the member's name from the preview is known.
    void pairingConfiguresDaemonAndEnablesProtection_data() {
        // The name on the success page comes from the first source that has one: the member in the
        // preview, then the profile name in the pair answer, then the word "profile".
        QTest::addColumn<bool>("previewed");
        QTest::addColumn<bool>("bareAnswer");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("previewed, full answer") << true << false << "Noah Berg";
        QTest::newRow("not previewed, full answer") << false << false << "Noah's devices";
        QTest::newRow("not previewed, answer without optional keys") << false << true << "profile";
    }
    void pairingConfiguresDaemonAndEnablesProtection() {
        QFETCH(bool, previewed);
        QFETCH(bool, bareAnswer);
        QFETCH(QString, shownName);
        // Left over from an earlier pairing; the new answer decides about them.
        Preferences::setString(QStringLiteral("deviceConfigCode"), QStringLiteral("old-cfg"));
        Preferences::setString(QStringLiteral("deviceDohUrl"), QStringLiteral("https://old"));
        const QString code = addPairingCode(m_backend);
        // Without a preview the model is still on the code page, so pairing needs complete cells
        // but not the confirmation page.
        const auto model = previewed ? confirmedModel(code) : PairingViewModel::create();
        QVERIFY(model);
        // Needed for the fresh model; the previewed one already holds this code.
        model->setCharacters(cellsOf(code));
        model->setDeviceName(QStringLiteral("Study PC"));
        if (bareAnswer)
            QVERIFY(scriptPair({{"status", 200}, {"body", kBareAnswer}}));

        QVERIFY(finish(model->confirmPairing()));

        QCOMPARE(successName(*model), shownName);
        QVERIFY(!model->isLoading());
        QCOMPARE(model->error(), S());
        // This note is set when the daemon has accepted the request to enable; the actual change
        // of state follows later and is polled for below.
        QCOMPARE(model->dnsInfo(), S("Activating protection..."));

        // The daemon got the pairing the backend made: its token, its device id.
        const QList<json> pairRequests = m_backend.endpointRequests("pair");
        QCOMPARE(pairRequests.size(), 1);
        const json pairBody = json::parse(pairRequests[0]["body"].get<std::string>());
        QCOMPARE_JSON(pairBody["device_name"], "Study PC");
        // The bare answer brings its own id, 4242. Otherwise the stored id is looked up in the
        // backend, which proves that the app kept the id of a device that exists there.
        const qint64 deviceId =
            bareAnswer ? kBareAnswer["device_id"].get<qint64>()
                       : m_backend.device(Preferences::integer("deviceId").value_or(0))["id"]
                             .get<qint64>();
        // The app sends the token in its pair request, so the value the daemon receives is
        // compared with that request body and not with a constant.
        json expected = {{"configCode", bareAnswer ? "bare9c" : "noah5k2p"},
                         {"deviceId", deviceId},
                         {"deviceToken", pairBody["device_token"]},
                         {"server", kDnsHost.toStdString()},
                         {"apiBase", (m_backend.baseUrl() + "/api").toStdString()},
                         {"profileName", bareAnswer ? "Protected Device" : "Noah's devices"},
                         {"stableDeviceId", kSimulatorStableId.toStdString()}};
        // The whole configuration is compared, so after the bare answer these three keys have to
        // be absent, not present with empty values.
        if (!bareAnswer) {
            expected["memberType"] = "teen";
            expected["deviceConfigCode"] = "dev-noah-1";
            expected["deviceDohUrl"] = "https://doh.kindrel.test/dev-noah-1";
        }
        QCOMPARE_JSON(daemonQuery()["configuration"], expected);
        // The simulator takes its transition delay to get from one state to the next, so "enabled"
        // is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(daemonQuery().value("state", "")),
                                  "enabled", kWaitMs);

        DaemonClient& daemon = DaemonClient::shared();
        // From here on the client's own mirror and the stored preferences are checked, which must
        // agree with what the daemon was sent.
        QVERIFY(daemon.state().isConfigured);
        QVERIFY(!daemon.isPairingInProgress());
        QCOMPARE(daemon.state().profileName, S(QString::fromStdString(expected["profileName"])));
        QCOMPARE(daemon.state().memberType, bareAnswer ? S() : S("teen"));
        QCOMPARE(Preferences::string("pairedDeviceName"), S("Study PC"));
        // After the bare answer the values planted at the start must be gone: an optional key that
        // is missing removes the old entry.
        QCOMPARE(Preferences::string("memberType"), bareAnswer ? S() : S("teen"));
        QCOMPARE(Preferences::string("deviceConfigCode"), bareAnswer ? S() : S("dev-noah-1"));
        QCOMPARE(Preferences::string("deviceDohUrl"),
                 bareAnswer ? S() : S("https://doh.kindrel.test/dev-noah-1"));
        QVERIFY(PairingService::shared().isPaired());

        // The member profile was fetched for the new device, under its new token; the
        // simulator knows only the device it registered itself.
        const QList<json> profiles = m_backend.endpointRequests("member_profile");
        // The profile is requested after the bare answer too. The backend has no device 4242, so
        // the names stay empty, and that failure does not undo the pairing.
        QCOMPARE(profiles.size(), 1);
        QCOMPARE_JSON(profiles[0]["path"],
                      QStringLiteral("/api/devices/%1/member/profile").arg(deviceId).toStdString());
        QCOMPARE(Preferences::string("memberFirstName"), bareAnswer ? S() : S("Noah"));
        QCOMPARE(PairingService::shared().familyName(), bareAnswer ? S() : S("Berg"));
    }

    // Once the backend has paired the device, trouble with the daemon no longer fails the attempt.
    // Every row ends on the success page with no error, and only the note and the configured state
    // differ.
    void daemonTroubleOnlyChangesTheNote_data() {
        QTest::addColumn<QString>("command"); // the command whose reply is scripted
        QTest::addColumn<QString>("reply");   // "" stands for a daemon that is not running
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("configured");
        QTest::newRow("configuration refused")
            << "configure"
            << R"({"result":"error","message":"Invalid deviceToken"})"
            << kNotEnabled + "Invalid deviceToken" << false;
        // With neither a result nor a message in the reply, the note falls back to "Unknown
        // error".
        QTest::newRow("reply without result")
            << "configure"
            << R"({"status":"busy"})" << kNotEnabled + "Unknown error" << false;
        QTest::newRow("daemon not running")
            << "configure"
            << "" << kNotEnabled + DaemonError::connectionFailed().description() << false;
        // The simulator handles "configure" itself and only "enable" is scripted to fail, so this
        // is the row that leaves the daemon configured.
        QTest::newRow("protection cannot be enabled")
            << "enable"
            << R"({"result":"error","message":"Extension not loaded"})"
            << kNotEnabled + "Extension not loaded" << true;
    }
    void daemonTroubleOnlyChangesTheNote() {
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(QString, note);
        QFETCH(bool, configured);
        const auto model = confirmedModel(addPairingCode(m_backend));
        QVERIFY(model);
        // An empty reply means that nobody listens on the socket, so there is no reply to script.
        if (reply.isEmpty())
            QVERIFY(m_daemon.control({{"request", "listen"}, {"on", false}}));
        else
            QVERIFY(
                scriptDaemonReply(command.toUtf8().constData(), json::parse(reply.toStdString())));

        QVERIFY(finish(model->confirmPairing()));

        QCOMPARE(successName(*model), QStringLiteral("Noah Berg"));
        QCOMPARE(model->error(), S());
        QCOMPARE(model->dnsInfo(), S(note));
        QVERIFY(!model->isLoading());
        QVERIFY(PairingService::shared().isPaired());
        // The hold taken for the pairing must be released on the failing paths too, or later
        // pairings and status updates would still find it in place.
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        QCOMPARE(DaemonClient::shared().state().isConfigured, configured);
        // Written only once the daemon has accepted the configuration.
        QCOMPARE(Preferences::string("deviceConfigCode"), configured ? S("dev-noah-1") : S());
    }

    void reportingStopsForThePairAndRunsAfter() {
        pairEarlier();
        // Waits until the earlier device has really reported, so that the stop checked below ends
        // running work and not a service that had yet to begin.
        QTRY_VERIFY_WITH_TIMEOUT(!m_backend.device(kOldDeviceId)["last_heartbeat"].is_null(),
                                 kWaitMs);
        // Counted after the earlier pairing is in place, so the one extra registration expected
        // below belongs to the new pairing.
        const int registrations = m_push.registerCount();
        const auto model = confirmedModel(addPairingCode(m_backend));
        QVERIFY(model);
        QVERIFY(scriptPair({{"delay_ms", 200}})); // the backend's own answer, a little later

        const auto outcome = startTask(model->confirmPairing());
        // These checks follow the start directly while the answer is held back for 200 ms, so
        // reporting must stop before the pair request is answered. Otherwise the old device could
        // report while its credentials are being replaced.
        QVERIFY(!AppHeartbeatService::shared().isRunning());
        QVERIFY(!ScreenTimeService::shared().isPolling());
        QVERIFY(DaemonClient::shared().isPairingInProgress());
        // Delivered while nothing reports, so only the new pairing can upload it.
        PushTokenService::shared().setLocalToken(QStringLiteral("a1b2c3d4"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);

        QCOMPARE(successName(*model), QStringLiteral("Noah Berg"));
        QVERIFY(AppHeartbeatService::shared().isRunning());
        QVERIFY(ScreenTimeService::shared().isPolling());
        QCOMPARE(m_push.registerCount(), registrations + 1);
        // The new device reports under its new credentials.
        const qint64 newId = Preferences::integer("deviceId").value_or(0);
        // The earlier device has id 900, so a different id shows that the lookups below read the
        // new one.
        QVERIFY(newId != kOldDeviceId);
        QCOMPARE_JSON(m_backend.device(newId)["push_token"], "a1b2c3d4");
        QTRY_VERIFY_WITH_TIMEOUT(!m_backend.device(newId)["last_heartbeat"].is_null(), kWaitMs);
    }

    void failedPairKeepsPairedComputerReporting_data() {
        QTest::addColumn<bool>("pairedBefore");
        QTest::newRow("paired before") << true;
        QTest::newRow("not paired before") << false;
    }
    // A refused pair request must leave things as they were: a paired computer goes on reporting
    // with its old token, and an unpaired one does not begin to report.
    void failedPairKeepsPairedComputerReporting() {
        QFETCH(bool, pairedBefore);
        if (pairedBefore)
            pairEarlier();
        // A used code still passes the preview, so the failure happens in the pair request itself.
        const auto model = confirmedModel(addPairingCode(m_backend, /*used=*/true));
        QVERIFY(model);

        QVERIFY(finish(model->confirmPairing()));

        QCOMPARE(model->error(), S(PairingError::codeAlreadyUsed().description()));
        QVERIFY(model->step().is<PairingStep::Confirmation>());
        QVERIFY(!model->isLoading());
        QCOMPARE(model->dnsInfo(), S());
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        // Null in both rows, because pairEarlier() stores a pairing for the app only and init()
        // has cleared the daemon.
        QVERIFY(daemonQuery()["configuration"].is_null());
        QCOMPARE(PairingService::shared().isPaired(), pairedBefore);
        // Both services were stopped for the attempt, so running again means that they were
        // restarted after the failure, and only where a pairing exists.
        QCOMPARE(AppHeartbeatService::shared().isRunning(), pairedBefore);
        QCOMPARE(ScreenTimeService::shared().isPolling(), pairedBefore);
        if (pairedBefore)
            QCOMPARE(CredentialStore::shared().load(CredentialKey::deviceToken), S(kOldToken));
    }

    // A double click on "Continue" or "Connect" starts one request; the second click neither
    // registers the device again nor ends the first attempt's hold on the daemon.
    void secondClickWhileRunningIsIgnored() {
        const QString code = addPairingCode(m_backend);
        const auto model = PairingViewModel::create();
        model->setCharacters(cellsOf(code));
        const auto preview = startTask(model->submitCode());
        // The first request is still waiting for its answer, so this call has to return at once
        // without sending another.
        QVERIFY(finish(model->submitCode()));
        QTRY_VERIFY_WITH_TIMEOUT(preview->done, kWaitMs);
        QVERIFY(model->step().is<PairingStep::Confirmation>());
        QCOMPARE(m_backend.endpointRequests("preview").size(), 1);

        // The delay of 300 ms keeps the first attempt open while the second click and its checks
        // run.
        QVERIFY(scriptPair({{"delay_ms", 300}}));
        const auto pairing = startTask(model->confirmPairing());
        QVERIFY(finish(model->confirmPairing()));
        // "Continue" is ignored during a pairing as well, which is why the preview count is still
        // 1 at the end.
        QVERIFY(finish(model->submitCode()));
        QVERIFY(model->isLoading());
        // Checked after the ignored calls have returned: a second call that released the hold on
        // its way out would let go of the daemon in the middle of the first attempt.
        QVERIFY(DaemonClient::shared().isPairingInProgress());
        QCOMPARE(model->error(), S());
        QTRY_VERIFY_WITH_TIMEOUT(pairing->done, kWaitMs);

        QCOMPARE(successName(*model), QStringLiteral("Noah Berg"));
        QCOMPARE(m_backend.endpointRequests("pair").size(), 1);
        QCOMPARE(m_backend.endpointRequests("preview").size(), 1);
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
    }

    // One pairing at a time across models: "Connect" of a second model while the first one's
    // pairing runs does nothing, and a window opening meanwhile gets the running model.
    void onePairingAtATime() {
        // Each model has a code of its own, so the second one cannot be turned away because of its
        // code, only because another pairing is running.
        const auto first = confirmedModel(addPairingCode(m_backend));
        const auto second = confirmedModel(addPairingCode(m_backend));
        QVERIFY(first && second);
        QVERIFY(!PairingViewModel::pairingInProgress());
        QVERIFY(scriptPair({{"delay_ms", 500}}));

        const auto pairing = startTask(first->confirmPairing());
        QTRY_VERIFY(first->isLoading());
        QVERIFY(PairingViewModel::pairingInProgress() == first);
        QVERIFY(PairingViewModel::forNewWindow() == first);
        // The call ends without waiting for the first pairing; the second model keeps its page and
        // is not marked as loading.
        QVERIFY(finish(second->confirmPairing()));
        QVERIFY(!second->isLoading());
        QVERIFY(second->step().is<PairingStep::Confirmation>());
        QTRY_VERIFY_WITH_TIMEOUT(pairing->done, kWaitMs);

        QCOMPARE(successName(*first), QStringLiteral("Noah Berg"));
        QCOMPARE(m_backend.endpointRequests("pair").size(), 1);
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        QVERIFY(!PairingViewModel::pairingInProgress());
        // Once the pairing has ended, a new window starts with another model and does not show the
        // old success page.
        QVERIFY(PairingViewModel::forNewWindow() != first);
    }

    // The pair request has replaced the token and the device id when storing the new
    // configuration code fails: nothing of any pairing is left, and nothing reports.
    void configCodeThatCannotBeStoredLeavesComputerUnpaired_data() {
        QTest::addColumn<bool>("pairedBefore");
        QTest::newRow("paired before") << true;
        QTest::newRow("not paired before") << false;
    }
    void configCodeThatCannotBeStoredLeavesComputerUnpaired() {
        QFETCH(bool, pairedBefore);
        CredentialStore& store = CredentialStore::shared();
        // Saved beforehand so that the id is part of the measured size. If pairing had to add it,
        // the file would grow past the limit earlier than intended and a different step would
        // fail.
        QVERIFY(
            store.save(kSimulatorStableId, CredentialKey::stableDeviceId)); // as pairing stores it
        // "mia" has 3 characters and the new code "noah5k2p" has 8, so replacing it makes the file
        // grow by 5. In the other row there is no code yet, so storing one grows the file as well.
        if (pairedBefore)
            pairEarlier(QStringLiteral("mia")); // shorter than the new code
        const auto model = confirmedModel(addPairingCode(m_backend));
        QVERIFY(model);
        // The credentials file fits a token in place of any other, but not the new code.
        const qint64 limit = credentialsSizeWithAToken();
        QVERIFY(limit > 0);

        {
            // The limit covers only the pairing attempt, so setup before it and checks after it
            // can write normally. It equals the size with a token of 64 characters, so the new
            // token still fits and the code that follows does not.
            FileSizeLimitScope sizeLimit(static_cast<rlim_t>(limit));
            QVERIFY(finish(model->confirmPairing()));
        }

        QCOMPARE(model->error(), S("Storage error: Failed to store config code"));
        QVERIFY(model->step().is<PairingStep::Confirmation>());
        QVERIFY(!model->isLoading());
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        // One request went out, so the failure came after the backend had already paired the
        // device.
        QCOMPARE(m_backend.endpointRequests("pair").size(), 1);
        // The old token was overwritten and cannot be brought back, so the new one is removed too,
        // leaving no half pairing of token without code.
        QCOMPARE(store.load(CredentialKey::deviceToken), S());
        QCOMPARE(store.load(CredentialKey::configCode), S());
        QVERIFY(!PairingService::shared().isPaired());
        QCOMPARE(PairingService::shared().profileName(), S());
        // Unlike after a refused pair request, reporting is not resumed even if it ran before,
        // since no credentials are left to report with.
        QVERIFY(!AppHeartbeatService::shared().isRunning());
        QVERIFY(!ScreenTimeService::shared().isPolling());
        QVERIFY(daemonQuery()["configuration"].is_null());
    }

    // Closing the window drops its reference; the pairing still runs to the end.
    void closedWindowFinishesPairing() {
        auto model = confirmedModel(addPairingCode(m_backend));
        QVERIFY(model);
        QVERIFY(scriptPair({{"delay_ms", 200}}));
        // A weak pointer does not keep the model alive, so it shows whether anything else does.
        const std::weak_ptr<PairingViewModel> watched = model;

        // The returned task is dropped on purpose. A QCoro coroutine starts at once and runs on
        // without its task object, as it does when a window closes.
        model->confirmPairing();
        model.reset();
        // The test has given up its reference and the answer is 200 ms away, so the running
        // pairing itself must be holding the model.
        QVERIFY(!watched.expired());

        // The model goes away as soon as the pairing ends, which shows that nothing holds on to it
        // for longer. The results are checked after this point, when all steps are done.
        QTRY_VERIFY_WITH_TIMEOUT(watched.expired(), kWaitMs);
        QVERIFY(PairingService::shared().isPaired());
        QCOMPARE_JSON(daemonQuery()["configuration"]["configCode"], "noah5k2p");
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        QVERIFY(AppHeartbeatService::shared().isRunning());
    }
};

KINDREL_TEST_MAIN(PairingViewModelFlowTest)
#include "test_pairing_view_model_flow.moc"
