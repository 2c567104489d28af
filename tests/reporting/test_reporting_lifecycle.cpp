// The two periodic reporting services, the app heartbeat and screen-time polling, share one
// life: started while paired, stopped by a call, by the backend (401, 404) or by unpairing,
// and once stopped they stay stopped until started again on purpose. Each case runs against
// a test-owned backend on 127.0.0.1 for both services.
#include "credentials/CredentialStore.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"
#include "support/RecordingBackend.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using Reply = HttpServer::Reply;

namespace {

// One reporting service behind the operations the cases share.
class ReportingService {
public:
    virtual ~ReportingService() = default;
    virtual QString path() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Makes the timer present without the immediate request of start().
    virtual void scheduleTimer() = 0;
    virtual bool isRunning() const = 0;
    virtual double intervalSeconds() const = 0;
    // One request (beat or fetch) and the handling of its answer.
    virtual QCoro::Task<void> request() = 0;
    // A good answer that would move the service: a new interval, a member type, a status.
    virtual Reply goodAnswer() const = 0;
    // Whether the state a good answer leaves behind (beyond the timer) is there.
    virtual bool holdsAnswerState() const = 0;
    // The log category and the service's own words for its steps.
    virtual QString category() const = 0;
    virtual QString notPairedMessage() const = 0;
    virtual QString startingMessage() const = 0; // %1: the interval in whole seconds
    virtual QString stoppedMessage() const = 0;
    virtual QString missingCredentialsMessage() const = 0;
};

class Heartbeat final : public ReportingService {
public:
    AppHeartbeatService service;
    QString path() const override { return kHeartbeatPath; }
    void start() override { service.start(); }
    void stop() override { service.stop(); }
    void scheduleTimer() override { service.scheduleTimer(); }
    bool isRunning() const override { return service.isRunning(); }
    double intervalSeconds() const override { return service.intervalSeconds(); }
    QCoro::Task<void> request() override { return service.sendBeat(); }
    Reply goodAnswer() const override {
        return Reply::json(200, R"({"next_heartbeat_in":300,"member_type":"teen"})");
    }
    bool holdsAnswerState() const override {
        return PairingService::shared().memberType() == std::optional<QString>("teen");
    }
    QString category() const override { return QStringLiteral("AppHeartbeat"); }
    QString notPairedMessage() const override {
        return QStringLiteral("Not paired, skipping app heartbeat");
    }
    QString startingMessage() const override {
        return QStringLiteral("Starting app heartbeat (interval: %1s)");
    }
    QString stoppedMessage() const override { return QStringLiteral("App heartbeat stopped"); }
    QString missingCredentialsMessage() const override {
        return QStringLiteral("Skipping beat \u2014 missing credentials");
    }
};

class ScreenTime final : public ReportingService {
public:
    ScreenTimeService service;
    QString path() const override { return kScreenTimePath; }
    void start() override { service.startPolling(); }
    void stop() override { service.stopPolling(); }
    void scheduleTimer() override { service.scheduleTimer(); }
    bool isRunning() const override { return service.isPolling(); }
    double intervalSeconds() const override { return service.intervalSeconds(); }
    QCoro::Task<void> request() override { return service.fetchStatus(); }
    Reply goodAnswer() const override {
        return Reply::json(200, R"({"is_blocked":false,"is_paused":false,"has_limit":false})");
    }
    bool holdsAnswerState() const override { return service.screenTimeStatus().has_value(); }
    QString category() const override { return QStringLiteral("ScreenTime"); }
    QString notPairedMessage() const override {
        return QStringLiteral("Not paired, skipping screen time polling");
    }
    QString startingMessage() const override {
        return QStringLiteral("Starting screen time polling (interval: %1s)");
    }
    QString stoppedMessage() const override {
        return QStringLiteral("Screen time polling stopped");
    }
    QString missingCredentialsMessage() const override {
        return QStringLiteral("Skipping fetch \u2014 missing credentials");
    }
};

constexpr const char* kServices[] = {"heartbeat", "screen time"};

enum class StopReason { stopCall, revoked, notFound, unpairing };
enum class Next { lateAnswer, rateLimited, wake };

} // namespace

Q_DECLARE_METATYPE(StopReason)
Q_DECLARE_METATYPE(Next)

class ReportingLifecycleTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<RecordingBackend> m_backend;
    std::unique_ptr<Heartbeat> m_heartbeat;
    std::unique_ptr<ScreenTime> m_screenTime;

    ReportingService& service(const QString& name) {
        if (name == QLatin1String("heartbeat"))
            return *m_heartbeat;
        return *m_screenTime;
    }

    // Stops the service for the reason; a 401 or 404 is the answer to a request of its own.
    bool stopBy(ReportingService& reporting, StopReason reason) {
        switch (reason) {
        case StopReason::stopCall:
            reporting.stop();
            return true;
        case StopReason::unpairing:
            reporting.stop();
            resetStores();
            PairingService::shared().readStoredPairing();
            return true;
        case StopReason::revoked:
        case StopReason::notFound:
            m_backend->answer(reporting.path(),
                              Reply::json(reason == StopReason::revoked ? 401 : 404, "{}"));
            return finishTask(reporting.request())->done;
        }
        return false;
    }

    static void addServiceRows() {
        QTest::addColumn<QString>("name");
        for (const char* name : kServices)
            QTest::newRow(name) << QString(name);
    }
    static QString info(const ReportingService& reporting, const QString& message) {
        return QStringLiteral("info %1: %2").arg(reporting.category(), message);
    }

private slots:
    void init() {
        setTimeScaleForTesting(1); // no 60 s timer fires during a case
        resetStores();
        m_backend = std::make_unique<RecordingBackend>();
        m_heartbeat = std::make_unique<Heartbeat>();
        m_screenTime = std::make_unique<ScreenTime>();
        // Unscripted, each service gets an answer it takes without a word.
        m_backend->answer(kScreenTimePath, m_screenTime->goodAnswer());
        pairWithTestDevice();
        PairingService::shared().updateMemberType(std::nullopt);
    }
    void cleanup() {
        m_heartbeat.reset();
        m_screenTime.reset();
        m_backend.reset();
        setTimeScaleForTesting(0);
    }

    // Starting needs a pairing and happens once; stopping always logs. The interval a 429
    // set is the one the next start reports.
    void startAndStop_data() { addServiceRows(); }
    void startAndStop() {
        QFETCH(QString, name);
        ReportingService& reporting = service(name);
        resetStores();
        PairingService::shared().readStoredPairing(); // the app now sees itself unpaired
        LogCapture log;
        reporting.start();
        QCOMPARE(log.lines(reporting.category()),
                 QStringList{info(reporting, reporting.notPairedMessage())});
        QVERIFY(!reporting.isRunning());

        pairWithTestDevice();
        log.clear();
        reporting.start();
        QVERIFY(reporting.isRunning());
        QVERIFY(m_backend->awaitRequests(reporting.path(), 1));
        // Already running: neither a log line nor a request.
        reporting.start();
        QTest::qWait(500); // a second immediate request would be on its way by now
        QCOMPARE(m_backend->requests(reporting.path()).size(), 1);
        QCOMPARE(log.lines(reporting.category()),
                 QStringList{info(reporting, reporting.startingMessage().arg(60))});

        log.clear();
        reporting.stop();
        reporting.stop();
        QVERIFY(!reporting.isRunning());
        QCOMPARE(log.lines(reporting.category()),
                 QStringList(2, info(reporting, reporting.stoppedMessage())));

        m_backend->answer(reporting.path(), Reply::json(429, "{}"));
        reporting.scheduleTimer();
        QVERIFY(finishTask(reporting.request())->done);
        QCOMPARE(reporting.intervalSeconds(), 120.0);
        reporting.stop();
        log.clear();
        reporting.start();
        QVERIFY(log.lines(reporting.category())
                    .contains(info(reporting, reporting.startingMessage().arg(120))));
    }

    // The timer sends on its own, again and again, until the service stops.
    void timerSendsUntilStopped_data() { addServiceRows(); }
    void timerSendsUntilStopped() {
        QFETCH(QString, name);
        ReportingService& reporting = service(name);
        setTimeScaleForTesting(0.005); // the timer's 60 s become 300 ms
        reporting.start();
        setTimeScaleForTesting(1); // while each request keeps its full time-out
        QVERIFY(m_backend->awaitRequests(reporting.path(), 4));
        reporting.stop();
        QVERIFY(!reporting.isRunning());
        QTest::qWait(1000); // a request already on its way may still arrive
        const qsizetype afterStop = m_backend->requests(reporting.path()).size();
        QTest::qWait(1000); // three periods and more
        QCOMPARE(m_backend->requests(reporting.path()).size(), afterStop);
    }

    // Without a device id above 0 and a device token nothing is sent.
    void missingCredentials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<qint64>>("deviceId");
        QTest::addColumn<bool>("hasToken");
        for (const char* name : kServices) {
            QTest::addRow("%s, device id 0", name)
                << QString(name) << std::optional<qint64>(0) << true;
            QTest::addRow("%s, device id negative", name)
                << QString(name) << std::optional<qint64>(-1) << true;
            QTest::addRow("%s, no device id", name)
                << QString(name) << std::optional<qint64>() << true;
            QTest::addRow("%s, no device token", name)
                << QString(name) << std::optional<qint64>(kTestDeviceId) << false;
        }
    }
    void missingCredentials() {
        QFETCH(QString, name);
        QFETCH(std::optional<qint64>, deviceId);
        QFETCH(bool, hasToken);
        ReportingService& reporting = service(name);
        resetStores();
        if (deviceId)
            Preferences::setInteger(QStringLiteral("deviceId"), *deviceId);
        if (hasToken)
            CredentialStore::shared().save(kTestDeviceToken, CredentialKey::deviceToken);
        LogCapture log;
        QVERIFY(finishTask(reporting.request())->done);
        QCOMPARE(log.lines(reporting.category()),
                 QStringList{info(reporting, reporting.missingCredentialsMessage())});
        QVERIFY(m_backend->requests().isEmpty());
    }

    // A stopped service stays stopped: an answer still on its way when it stopped (a good
    // one or a 429), or a wake, neither brings back the timer nor sends anything; a late
    // good answer leaves no interval, member type or status behind either.
    void stoppedServiceStaysStopped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<StopReason>("reason");
        QTest::addColumn<Next>("next");
        const QList<std::pair<const char*, StopReason>> reasons{
            {"stop()", StopReason::stopCall},
            {"401", StopReason::revoked},
            {"404", StopReason::notFound},
            {"unpairing", StopReason::unpairing}};
        for (const char* name : kServices) {
            for (const auto& [reasonName, reason] : reasons) {
                QTest::addRow("%s, %s, then a late answer", name, reasonName)
                    << QString(name) << reason << Next::lateAnswer;
                QTest::addRow("%s, %s, then a late 429", name, reasonName)
                    << QString(name) << reason << Next::rateLimited;
                if (QLatin1String(name) == QLatin1String("heartbeat"))
                    QTest::addRow("%s, %s, then a wake", name, reasonName)
                        << QString(name) << reason << Next::wake;
            }
        }
    }
    void stoppedServiceStaysStopped() {
        QFETCH(QString, name);
        QFETCH(StopReason, reason);
        QFETCH(Next, next);
        ReportingService& reporting = service(name);
        reporting.scheduleTimer();
        QVERIFY(reporting.isRunning());
        qsizetype sentAtStop = -1;
        bool stopped = false;

        if (next == Next::wake) {
            QVERIFY(stopBy(reporting, reason));
            sentAtStop = m_backend->requests(reporting.path()).size();
            QVERIFY(finishTask(m_heartbeat->service.sendCatchUpBeat())->done);
        } else {
            // The service stops while this request is on its way; its answer comes after.
            m_backend->answer(reporting.path(), next == Next::lateAnswer ? reporting.goodAnswer()
                                                                         : Reply::json(429, "{}"));
            m_backend->whileInFlight(reporting.path(), [&] {
                stopped = stopBy(reporting, reason);
                sentAtStop = m_backend->requests(reporting.path()).size();
            });
            QVERIFY(finishTask(reporting.request())->done);
            QVERIFY(stopped);
        }

        QVERIFY(!reporting.isRunning());
        QCOMPARE(m_backend->requests(reporting.path()).size(), sentAtStop);
        QCOMPARE(reporting.intervalSeconds(), 60.0);
        QVERIFY(!reporting.holdsAnswerState());
        // Started on purpose, it runs again.
        if (reason == StopReason::unpairing)
            pairWithTestDevice();
        reporting.start();
        QVERIFY(reporting.isRunning());
    }
};

KINDREL_TEST_MAIN(ReportingLifecycleTest)
#include "test_reporting_lifecycle.moc"
