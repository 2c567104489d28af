// The reporting services against the backend simulator, as the demo and the end-to-end
// tests run them: a device registered at start-up, answers chosen through the control calls.
#include "pairing/PairingService.h"
#include "foundation/AppConfig.h"
#include "foundation/LogCapture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TimeScale.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonClientHarness.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// Runs the heartbeat, screen-time and push-token services against one simulator process that all
// the cases share, so what a case leaves there is still present for the next. initTestCase starts
// the simulator with a device and stores the same id and token as the local pairing, so both sides
// speak of the same device. A case chooses an answer by a control call, runs a service call to its
// end, then checks the service's own state and, where it matters, what the simulator holds for the
// device.
constexpr qint64 kDeviceId = 1001;
const QString kDeviceToken = QString(64, QLatin1Char('b'));

// Drops the task's result and keeps only whether it ran to its end; what the answer did is checked
// separately in each case.
template <typename T> bool finish(QCoro::Task<T>&& task) {
    return finishTask(std::move(task))->done;
}

} // namespace

class ReportingAgainstBackendSimTest : public QObject {
    Q_OBJECT
private:
    BackendSimProcess m_sim;

private slots:
    void initTestCase() {
        setTimeScaleForTesting(1); // no timer fires during a case
        QVERIFY(
            m_sim.start({QStringLiteral("--device"),
                         QStringLiteral("%1:%2").arg(QString::number(kDeviceId), kDeviceToken)}));
        // The base URL is read after the simulator has started, and the variable is set before
        // reload(), which would otherwise keep the former address.
        qputenv("KINDREL_BACKEND_URL", m_sim.baseUrl().toUtf8());
        AppConfig::reload();
        storePairing(QStringLiteral("mia7f3c2"), kDeviceToken, kDeviceId);
    }
    void cleanupTestCase() {
        QVERIFY(m_sim.stop());
        qunsetenv("KINDREL_BACKEND_URL");
        AppConfig::reload();
        setTimeScaleForTesting(0);
    }

    void heartbeatTakesChosenIntervalAndMemberType() {
        QCOMPARE(m_sim.control("heartbeat", {{"next_heartbeat_in", 300}, {"member_type", "teen"}})
                     .status,
                 200);
        // No timer is scheduled here: a beat sent directly takes over the answered interval all
        // the same.
        AppHeartbeatService heartbeat;
        QVERIFY(finish(heartbeat.sendBeat()));
        QCOMPARE(heartbeat.intervalSeconds(), 300.0);
        QCOMPARE(PairingService::shared().memberType(), std::optional<QString>("teen"));
        const nlohmann::json seen = m_sim.device(kDeviceId)["last_heartbeat"];
        QVERIFY(seen["source"] == "app");
        // An exact count, so a key added to the beat or dropped from it fails the case.
        QCOMPARE(seen.size(), size_t(8));

        QVERIFY(finish(heartbeat.sendGoodbye(QStringLiteral("device_sleeping"))));
        QVERIFY(m_sim.device(kDeviceId)["last_heartbeat"]["service_disabled_reason"] ==
                "device_sleeping");
    }

    void screenTimeRecordAndItsAbsence() {
        const nlohmann::json record = {
            {"is_blocked", true},        {"block_reason", "bedtime"},
            {"is_paused", false},        {"has_limit", true},
            {"daily_limit_minutes", 60}, {"detected_timezone", "Europe/Oslo"}};
        QCOMPARE(
            m_sim.control("screen-time", {{"device_id", kDeviceId}, {"status", record}}).status,
            200);
        ScreenTimeService screenTime;
        // Polling has to be on first, or the check further down that it ended would prove nothing.
        screenTime.scheduleTimer();
        QVERIFY(finish(screenTime.fetchStatus()));
        // The expected value comes from the same decoder, so this checks that the record arrives
        // and is stored, not how its keys are read.
        QVERIFY(screenTime.screenTimeStatus() ==
                ScreenTimeStatusResponse::decode(QByteArray::fromStdString(record.dump())));

        // A null status takes the record away; the next fetch must then end polling and clear the
        // stored status.
        QCOMPARE(
            m_sim.control("screen-time", {{"device_id", kDeviceId}, {"status", nullptr}}).status,
            200);
        QVERIFY(finish(screenTime.fetchStatus()));
        QVERIFY(!screenTime.isPolling());
        QVERIFY(!screenTime.screenTimeStatus());
    }

    void pushTokenAcceptedAndRejected() {
        PushTokenService push;
        push.setLocalToken(QStringLiteral("ab12"));
        // The scripted 409 serves one upload: the second upload below succeeds with no control
        // call in between. The rejected token stays pending, which is what makes that second call
        // send it.
        QCOMPARE(m_sim
                     .control("script", {{"endpoint", "push_token_upload"},
                                         {"status", 409},
                                         {"body", {{"error", "platform"}}}})
                     .status,
                 200);
        QVERIFY(finish(push.uploadTokenIfNeeded()));
        QVERIFY(push.hasPendingToken());
        QVERIFY(m_sim.device(kDeviceId)["push_token"].is_null());

        QVERIFY(finish(push.uploadTokenIfNeeded()));
        QVERIFY(!push.hasPendingToken());
        QVERIFY(m_sim.device(kDeviceId)["push_token"] == "ab12");

        QVERIFY(finish(push.deleteToken()));
        QVERIFY(m_sim.device(kDeviceId)["push_token"].is_null());
    }

    // Runs last: the revoked device stays revoked.
    void revokedDeviceIsReportedOnce() {
        QCOMPARE(m_sim.control("revoke", {{"device_id", kDeviceId}}).status, 200);
        // The spy counts only signals posted after it is made, so it has to exist before the first
        // beat.
        QSignalSpy revoked(&NotificationCenter::shared(), &NotificationCenter::deviceRevoked);
        AppHeartbeatService heartbeat;
        heartbeat.scheduleTimer();
        QVERIFY(finish(heartbeat.sendBeat()));
        QVERIFY(!heartbeat.isRunning());
        QCOMPARE(revoked.size(), 1);

        ScreenTimeService screenTime;
        screenTime.scheduleTimer();
        QVERIFY(finish(screenTime.fetchStatus()));
        QVERIFY(!screenTime.isPolling());
        // The count is a running total: one post from the heartbeat and one from the screen-time
        // fetch, each service reporting its own 401.
        QCOMPARE(revoked.size(), 2);
    }
};

KINDREL_TEST_MAIN(ReportingAgainstBackendSimTest)
#include "test_reporting_against_backend_sim.moc"
