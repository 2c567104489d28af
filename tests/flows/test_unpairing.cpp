// The unpair sequence against both simulators: what each side is told and what stays, for the
// user's unpair and the revocation's, with the daemon answering, refusing or unreachable.
#include "credentials/CredentialStore.h"
#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "flows/Unpairing.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakePushRegistration.h"
#include "support/LocalPairingErased.h"
#include "support/PairEverywhere.h"
#include "support/ScopedInstall.h"
#include "support/StartSimulators.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QScopeGuard>

using namespace kindrel;
using namespace kindrel::test;

namespace {

const QString kDeviceToken = QString(64, QLatin1Char('c'));
const QString kStableDeviceId = QStringLiteral("5C2A9E40-1B7D-4F6A-8E21-93D0C4B5A7F1");
constexpr qint64 kDeviceId = 2002;
// The app's timers run this much faster, so that its retries and time limits pass quickly.
constexpr double kTimeScale = 0.05;

enum class Sequence { user, revocation };

QCoro::Task<void> run(Sequence sequence) {
    return sequence == Sequence::user ? unpairDevice() : unpairRevokedDevice();
}

// The status of the daemon while it held the pairing the sequences erase.
const nlohmann::json kOldPairingStatus = {{"state", "enabled"},
                                          {"config_code", "lea4b2c9"},
                                          {"profile_name", "Lea"},
                                          {"member_type", "teen"}};
const QString kNotRestoringLine = QStringLiteral(
    "info Pairing: Not restoring pairing state: the daemon no longer reports a pairing");

} // namespace

Q_DECLARE_METATYPE(Sequence)

class UnpairingTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    FakePushRegistration m_push;
    std::unique_ptr<ScopedInstall<PushRegistration>> m_pushOverride;
    int m_commandsBefore = 0;

    // The daemon commands since the case began.
    QByteArrayList newDaemonCommands() {
        return m_daemon.commandNamesButStatus().mid(m_commandsBefore);
    }
    QString pushTokenPath() const {
        return QStringLiteral("/api/devices/%1/push-token").arg(kDeviceId);
    }
    bool controlDaemon(const nlohmann::json& request) { return m_daemon.controlOk(request); }
    bool isDaemonConfigured() {
        const auto state = m_daemon.control({{"request", "query"}});
        return state && (*state)["configured"].get<bool>();
    }
    // Paired on every side, reporting, with a push token the backend holds.
    void pairEverywhere() {
        QVERIFY(test::pairEverywhere(m_daemon, {QStringLiteral("lea4b2c9"), QStringLiteral("Lea"),
                                                QStringLiteral("teen"), kDeviceToken, kDeviceId}));
        PushTokenService::shared().setEnabled(true);
        PushTokenService::shared().setLocalToken(QStringLiteral("0aff"));
        AppHeartbeatService::shared().start();
        QVERIFY(AppHeartbeatService::shared().isRunning());
    }
    std::shared_ptr<TaskOutcome<void>> start(Sequence sequence) {
        m_commandsBefore = static_cast<int>(m_daemon.commandNamesButStatus().size());
        return startTask(run(sequence));
    }
    // Runs the user's unpair to its end on a computer paired everywhere.
    void unpairEverywhere() {
        pairEverywhere();
        const auto outcome = start(Sequence::user);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!DaemonClient::shared().state().isConfigured, kWaitMs);
    }
    // Leaves the daemon and the services as every other case finds them.
    void forgetDaemonPairing() {
        AppHeartbeatService::shared().stop();
        ScreenTimeService::shared().stopPolling();
        QVERIFY(m_daemon.resetStatus());
        QTRY_VERIFY_WITH_TIMEOUT(!DaemonClient::shared().state().isConfigured, kWaitMs);
    }
    // What must hold after every sequence, whatever the daemon did.
    // A daemon that kept its pairing (it refused to clear it) may announce it in its next
    // status, and the app then adopts it as a pairing only the daemon knows and reports again.
    void verifyUnpairedLocally(int unregistersBefore, bool daemonKeepsPairing = false) {
        if (!daemonKeepsPairing) {
            QVERIFY(!PairingService::shared().isPaired());
            QVERIFY(!AppHeartbeatService::shared().isRunning());
        }
        verifyLocalPairingErased(m_push, unregistersBefore);
        // What a reset leaves: the hidden beta unlock and this computer's stable identifier.
        QCOMPARE(Preferences::value(PreferenceKeys::betaChannelUnlocked), true);
        QCOMPARE(CredentialStore::shared().load(CredentialKey::stableDeviceId),
                 std::optional<QString>(kStableDeviceId));
    }

private slots:
    void initTestCase() {
        setTimeScaleForTesting(kTimeScale);
        QVERIFY(startSimulators(m_daemon, 20, m_backend, kDeviceId, kDeviceToken));
        m_pushOverride = std::make_unique<ScopedInstall<PushRegistration>>(m_push);
        ServiceCoordinator::install();
        LogCapture log;
        DaemonClient::shared().connect();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QStringLiteral("info DaemonClient: Connected to daemon")), kWaitMs);
    }

    void init() {
        QVERIFY(controlDaemon({{"request", "listen"}, {"on", true}}));
        resetStores();
        PairingService::shared().readStoredPairing();
        Preferences::set(PreferenceKeys::betaChannelUnlocked, true);
        CredentialStore::shared().save(kStableDeviceId, CredentialKey::stableDeviceId);
    }

    void unpairsOnEverySide_data() {
        QTest::addColumn<Sequence>("sequence");
        QTest::addColumn<bool>("paired");
        QTest::newRow("unpair") << Sequence::user << true;
        QTest::newRow("revocation") << Sequence::revocation << true;
        // Reset All Settings on a computer that is not paired: nothing for the backend, but the
        // daemon is still told and the local erase still runs.
        QTest::newRow("unpair while not paired") << Sequence::user << false;
    }
    void unpairsOnEverySide() {
        QFETCH(Sequence, sequence);
        QFETCH(bool, paired);
        if (paired)
            pairEverywhere();
        const int deletesBefore = m_backend.countRequests("DELETE", pushTokenPath());
        const int unregistersBefore = m_push.unregisterCount();
        LogCapture log;

        const auto outcome = start(sequence);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);

        QVERIFY(!outcome->error);
        QCOMPARE(newDaemonCommands(), (QByteArrayList{"disable", "clear_credentials"}));
        QCOMPARE(m_backend.countRequests("DELETE", pushTokenPath()),
                 deletesBefore + (paired ? 1 : 0));
        QVERIFY(!isDaemonConfigured());
        verifyUnpairedLocally(unregistersBefore);
        QVERIFY2(!log.lines().join('\n').contains(QStringLiteral("Unpair failed")),
                 qPrintable(log.lines().join('\n')));
    }

    void daemonFailures_data() {
        QTest::addColumn<Sequence>("sequence");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QStringList>("failureLines");
        const QString busy = QStringLiteral("error SettingsView: Unpair failed: Busy");
        QTest::newRow("unpair, daemon unreachable")
            << Sequence::user << "unreachable" << QByteArrayList{}
            << QStringList{QStringLiteral("error SettingsView: Unpair failed: ")};
        QTest::newRow("unpair, disable refused")
            << Sequence::user << "disable" << QByteArrayList{"disable"} << QStringList{busy};
        QTest::newRow("unpair, clear refused")
            << Sequence::user << "clear_credentials"
            << QByteArrayList{"disable", "clear_credentials"} << QStringList{busy};
        QTest::newRow("revocation, daemon unreachable")
            << Sequence::revocation << "unreachable" << QByteArrayList{} << QStringList{};
        QTest::newRow("revocation, disable refused")
            << Sequence::revocation << "disable" << QByteArrayList{"disable", "clear_credentials"}
            << QStringList{};
    }
    void daemonFailures() {
        QFETCH(Sequence, sequence);
        QFETCH(QString, fault);
        QFETCH(QByteArrayList, commands);
        QFETCH(QStringList, failureLines);
        pairEverywhere();
        if (fault == QLatin1String("unreachable"))
            QVERIFY(controlDaemon({{"request", "listen"}, {"on", false}}));
        else
            QVERIFY(controlDaemon({{"request", "script_reply"},
                                   {"command", fault.toStdString()},
                                   {"line", R"({"result":"error","message":"Busy"})"}}));
        const int unregistersBefore = m_push.unregisterCount();
        LogCapture log;

        const auto outcome = start(sequence);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);

        QVERIFY(!outcome->error);
        QCOMPARE(newDaemonCommands(), commands);
        QStringList failures;
        for (const QString& line : log.lines())
            if (line.contains(QStringLiteral("Unpair failed")))
                failures << line;
        QCOMPARE(failures.size(), failureLines.size());
        for (qsizetype i = 0; i < failures.size(); ++i)
            QVERIFY2(failures[i].startsWith(failureLines[i]), qPrintable(failures[i]));
        // The user's unpair leaves a reachable daemon that refused a step with its pairing.
        verifyUnpairedLocally(unregistersBefore,
                              sequence == Sequence::user && fault != QLatin1String("unreachable"));
    }

    // A daemon that drops the pairing while the sequence runs reports itself unconfigured to a
    // computer that is still paired: it must not be handed that pairing again.
    void daemonIsNotReconfiguredWhileUnpairing() {
        pairEverywhere();
        // Holds the sequence at its first step while the daemon reports the pairing gone. The
        // step's own time limit runs at full length meanwhile, so the hold, not the limit, ends it.
        setTimeScaleForTesting(1);
        const auto fastAgain = qScopeGuard([] { setTimeScaleForTesting(kTimeScale); });
        QVERIFY(m_backend
                    .control(QStringLiteral("script"),
                             {{"endpoint", "push_token_delete"}, {"hold", true}})
                    .status == 200);
        LogCapture log;
        const auto outcome = start(Sequence::user);
        QTRY_VERIFY_WITH_TIMEOUT(isUnpairing(), kWaitMs);
        QVERIFY(controlDaemon({{"request", "set"},
                               {"fields", {{"state", "unconfigured"}, {"config_code", nullptr}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(!DaemonClient::shared().state().isConfigured, kWaitMs);
        QVERIFY(PairingService::shared().isPaired());
        QVERIFY(isUnpairing());

        QTRY_COMPARE_WITH_TIMEOUT(m_backend.heldAnswers(), 1, kWaitMs);
        QVERIFY(m_backend.releaseHeldAnswers());
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWaitMs);
        QVERIFY(!isUnpairing());
        QVERIFY2(!newDaemonCommands().contains("configure"), newDaemonCommands().join(' '));
        QVERIFY(!log.contains(QStringLiteral(
            "info DaemonClient: Daemon unconfigured but GUI is paired \u2014 reconfiguring")));
        QVERIFY(!PairingService::shared().isPaired());
    }

    // A status the daemon wrote before it forgot the pairing can reach the app after the
    // sequence has ended: the subscription and the command exchanges are separate connections,
    // and a status query may have been in flight. The app asks the daemon again before it
    // adopts a pairing, so such a line does not pair it again, while a daemon that really was
    // paired again since is still adopted.
    void lateStatusAfterUnpairing_data() {
        QTest::addColumn<bool>("daemonPairedAgain");
        QTest::newRow("daemon forgot the pairing") << false;
        QTest::newRow("daemon paired again since") << true;
    }
    void lateStatusAfterUnpairing() {
        QFETCH(bool, daemonPairedAgain);
        unpairEverywhere();
        LogCapture log;

        // The disable the sequence started ends after the clear, and the daemon's status at its
        // end may follow the injected line: the case waits for the app's answer to the line,
        // not for the line itself.
        if (daemonPairedAgain) {
            QVERIFY(m_daemon.setFields(kOldPairingStatus));
            QTRY_VERIFY_WITH_TIMEOUT(PairingService::shared().isPaired(), kWaitMs);
            QVERIFY(log.contains(
                QStringLiteral("info Pairing: Restoring pairing state from daemon: Lea")));
            QVERIFY(AppHeartbeatService::shared().isRunning());
        } else {
            QVERIFY(m_daemon.inject(kOldPairingStatus));
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(kNotRestoringLine), kWaitMs);
            QVERIFY(!PairingService::shared().isPaired());
            QVERIFY(!log.contains(QStringLiteral("Restoring pairing state from daemon")));
            QVERIFY(!AppHeartbeatService::shared().isRunning());
        }
        forgetDaemonPairing();
    }

    // The daemon reports a pairing and the app asks it to confirm, but the answer is slow: by
    // the time it arrives, another unpair has erased that pairing, so it is not adopted.
    void confirmationAnsweredAfterAnotherUnpair() {
        unpairEverywhere();
        const auto holdStatusReplies = [&](bool on) {
            return controlDaemon({{"request", "hold"}, {"command", "status"}, {"on", on}});
        };
        QVERIFY(holdStatusReplies(true));
        // Ends the hold even when a check fails, so the next cases are answered.
        const auto endHold = qScopeGuard([&] { holdStatusReplies(false); });
        QVERIFY(m_daemon.setFields(kOldPairingStatus));
        const auto heldReplies = [&] {
            return m_daemon.control({{"request", "query"}}).value_or(nullptr)["held"];
        };
        QTRY_VERIFY_WITH_TIMEOUT(heldReplies() >= 1, kWaitMs);
        const auto second = start(Sequence::user);
        QTRY_VERIFY_WITH_TIMEOUT(second->done, kWaitMs);
        QVERIFY(!isDaemonConfigured());
        LogCapture log;

        QVERIFY(holdStatusReplies(false));
        // A stale line asks once more; its answer is read after the held ones.
        QVERIFY(m_daemon.inject(kOldPairingStatus));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(kNotRestoringLine), kWaitMs);
        QVERIFY(!PairingService::shared().isPaired());
        QVERIFY(!log.contains(QStringLiteral("Restoring pairing state from daemon")));
        forgetDaemonPairing();
    }

    // Pressing "Unpair Device" and then "Reset All Settings": both sequences run every step.
    void twoSequencesEachRunEveryStep() {
        pairEverywhere();
        const int unregistersBefore = m_push.unregisterCount();
        const auto first = start(Sequence::user);
        const auto second = startTask(unpairDevice());
        QVERIFY(!first->done && !second->done);
        QTRY_VERIFY_WITH_TIMEOUT(first->done && second->done, kWaitMs);
        QVERIFY(!isUnpairing());
        const QByteArrayList commands = newDaemonCommands();
        QCOMPARE(commands.count("disable"), 2);
        QCOMPARE(commands.count("clear_credentials"), 2);
        QCOMPARE(m_push.unregisterCount(), unregistersBefore + 2);
        QVERIFY(!PairingService::shared().isPaired());
    }
};

KINDREL_TEST_MAIN(UnpairingTest)
#include "test_unpairing.moc"
