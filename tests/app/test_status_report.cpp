// The reporting services' part of the status report that `kindrel --status` prints.
#include "app/StatusReport.h"
#include "foundation/TimeScale.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"
#include "support/DaemonClientHarness.h"
#include "support/RecordingBackend.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>

using namespace kindrel;
using namespace kindrel::test;

// The services are reached through shared(), so they outlive the test: it starts the heartbeat
// timer and changes the time scale, and sets both back at the end.
class StatusReportTest : public QObject {
    Q_OBJECT
private slots:
    void reportingServices() {
        setTimeScaleForTesting(1); // no timer fires during the test
        RecordingBackend backend;
        // The answer has to be in place before fetchStatus() asks for it. It leaves out the block
        // reason, the remaining time and the timezone on purpose, to show how absent values are
        // reported.
        backend.answer(kScreenTimePath,
                       HttpServer::Reply::json(
                           200, R"({"is_blocked":false,"is_paused":false,"has_limit":true,)"
                                R"("daily_limit_minutes":90})"));
        storePairing(QStringLiteral("mia7f3c2"), kTestDeviceToken, kTestDeviceId);
        const QString token = QStringLiteral("c0ffee0123456789");
        PushTokenService::shared().setLocalToken(token);
        AppHeartbeatService::shared().scheduleTimer();
        // A single fetch, not polling: the report below therefore holds a fetched status while
        // isPolling stays false.
        const auto fetched = startTask(ScreenTimeService::shared().fetchStatus());
        QTRY_VERIFY(fetched->done);

        const QJsonObject report = statusReport();
        QCOMPARE(report.value("appHeartbeat").toObject(),
                 (QJsonObject{{"isRunning", true}, {"intervalSeconds", 60}}));
        // The whole object is compared, so an extra or missing key fails too. A field the backend
        // left out appears as null instead of being dropped, while daily_limit_minutes 90 comes
        // through as dailyLimitMinutes 90.
        QCOMPARE(report.value("screenTime").toObject(),
                 (QJsonObject{
                     {"isPolling", false},
                     {"intervalSeconds", 60},
                     {"screenTimeStatus", QJsonObject{{"isBlocked", false},
                                                      {"blockReason", QJsonValue::Null},
                                                      {"minutesRemaining", QJsonValue::Null},
                                                      {"secondsRemaining", QJsonValue::Null},
                                                      {"isPaused", false},
                                                      {"dailyLimitMinutes", 90},
                                                      {"hasLimit", true},
                                                      {"detectedTimezone", QJsonValue::Null}}}}));
        // The report tells only that a token is waiting, as a flag, not which one.
        QCOMPARE(report.value("pushToken").toObject(),
                 (QJsonObject{{"isEnabled", true}, {"hasPendingToken", true}}));
        // Neither the push token nor the device token appears anywhere.
        const QByteArray text = QJsonDocument(report).toJson();
        // Searching the serialized text covers the entire report, including sections not compared
        // above.
        QVERIFY(!text.contains(token.toUtf8()));
        QVERIFY(!text.contains(kTestDeviceToken.toUtf8()));

        AppHeartbeatService::shared().stop();
        // A new report is needed here, because the earlier one is a snapshot taken while the timer
        // was running.
        QCOMPARE(statusReport().value("appHeartbeat").toObject().value("isRunning"),
                 QJsonValue(false));
        setTimeScaleForTesting(0);
    }
};

KINDREL_TEST_MAIN(StatusReportTest)
#include "test_status_report.moc"
