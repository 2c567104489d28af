// The daemon link when the daemon dies: the simulator process is killed (SIGKILL) while the
// app's shared client enables or disables protection, then started again, many times in a
// row. Each time the switch stops loading within the (scaled) safety time-out, the client
// reconnects by itself, and what it shows is the restarted daemon's status.
// KINDREL_FAULT_CYCLES sets the number of kills (default 12; the published campaign runs more).
#include "daemon/DaemonClient.h"
#include "foundation/TimeScale.h"
#include "support/SharedClientOnSim.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

using namespace kindrel;
using namespace kindrel::test;

namespace {

constexpr double kTimeScale = 0.02;

QStringList simArguments(const char* state) {
    return {"--state",        state, "--config-code",         "mia7f3c2",
            "--profile-name", "Mia", "--transition-delay-ms", "120"};
}

int cycles() {
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("KINDREL_FAULT_CYCLES", &ok);
    return ok && configured > 0 ? configured : 12;
}

} // namespace

class DaemonRestartsTest : public QObject {
    Q_OBJECT
private:
    SharedClientOnSim m_daemon;

private slots:
    void initTestCase() {
        setTimeScaleForTesting(kTimeScale);
        QVERIFY(m_daemon.start(simArguments("disabled")));
    }
    void cleanupTestCase() { m_daemon.sim.terminate(); }

    void killedDuringTransitionsAlwaysRecovers() {
        DaemonClient& client = DaemonClient::shared();
        const int safetyMs = int(scaled(DaemonClientTiming::kSafetyTimeout).count());
        const int killDelaysMs[] = {0, 15, 60, 150, 260};
        for (int cycle = 0; cycle < cycles(); ++cycle) {
            const bool enabling = cycle % 2 == 0;
            QTRY_COMPARE_WITH_TIMEOUT(client.state().isEnabled, !enabling, kWaitMs);

            QElapsedTimer sinceSwitch;
            sinceSwitch.start();
            const auto outcome = startTask(enabling ? client.enable() : client.disable());
            QTest::qWait(killDelaysMs[cycle % std::size(killDelaysMs)]);
            m_daemon.sim.kill();

            // The switch is released at the latest when the safety time-out fires (beyond it,
            // the suite's ceiling leaves a loaded machine room to run the timer).
            QTRY_VERIFY_WITH_TIMEOUT(!client.state().isLoading, safetyMs + kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, safetyMs + kWaitMs);
            QVERIFY2(sinceSwitch.elapsed() < safetyMs + kWaitMs, "switch loaded too long");

            // The daemon comes back in the state it left the switch in, or in the other one
            // every third time: the client shows what the new daemon says.
            const bool comesBackEnabled = (cycle % 3 == 2) ? !enabling : enabling;
            QVERIFY(m_daemon.sim.start(simArguments(comesBackEnabled ? "enabled" : "disabled")));
            QTRY_COMPARE_WITH_TIMEOUT(client.state().isEnabled, comesBackEnabled, kWaitMs);
            const auto daemonState = m_daemon.sim.control({{"request", "query"}});
            QVERIFY(daemonState);
            QCOMPARE(QString::fromStdString((*daemonState)["state"].get<std::string>()),
                     QString::fromLatin1(comesBackEnabled ? "enabled" : "disabled"));
            QVERIFY(!client.state().isLoading);
            // Leave the next cycle a switch that starts from the other side.
            if (comesBackEnabled != enabling)
                QVERIFY(m_daemon.setFields({{"state", enabling ? "enabled" : "disabled"}}));
        }
    }
};

KINDREL_TEST_MAIN(DaemonRestartsTest)
#include "test_daemon_restarts.moc"
