// The screen-time record and its polling against a test-owned backend on 127.0.0.1.
#include "credentials/CredentialStore.h"
#include "foundation/LogCapture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/ScreenTimeService.h"
#include "support/DaemonClientHarness.h"
#include "support/LogLine.h"
#include "support/RecordingBackend.h"
#include "support/ReportingServiceCase.h"
#include "support/TableTypes.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using Reply = HttpServer::Reply;

// Checks how a screen-time answer is read, written and stored, and how it moves the polling timer.
// The decode and encode cases use ScreenTimeStatusResponse alone; the others queue answers on
// m_backend, call fetch() and read the service's status, interval and signals. The base class
// ReportingServiceCase supplies m_service, m_backend and m_log, with startCase() and endCase()
// around each case. The optional record is declared as a metatype because the data tables carry it
// as a column.
Q_DECLARE_METATYPE(std::optional<kindrel::ScreenTimeStatusResponse>)

namespace {

// Holds each optional key, with minutes_remaining at 0 so that a zero must be kept as a value and
// not taken for an absent one. The unknown "extra" must be ignored.
const QByteArray kFullRecord =
    R"({"is_blocked":true,"block_reason":"bedtime","minutes_remaining":0,"seconds_remaining":12,)"
    R"("is_paused":false,"daily_limit_minutes":120,"has_limit":true,)"
    R"("detected_timezone":"Europe/Stockholm","extra":{"ignored":1}})";

// Filled by position, so the values follow the order of the struct's fields. They must match
// kFullRecord: change the two together.
ScreenTimeStatusResponse fullRecord() {
    return {true, "bedtime", 0, 12, false, 120, true, "Europe/Stockholm"};
}

// Leaves the optionals absent and the other two flags at their default, false.
ScreenTimeStatusResponse minimalRecord(bool isPaused = false) {
    ScreenTimeStatusResponse record;
    record.isPaused = isPaused;
    return record;
}

} // namespace

// QObject has to be the first base, as moc requires. The fixture is a private base, so its members
// serve the cases without becoming part of the test object's interface.
class ScreenTimeServiceTest : public QObject, private ReportingServiceCase<ScreenTimeService> {
    Q_OBJECT
private:
    // True means the fetch ran to its end, not that the answer was good: a 500 or a dropped
    // connection must also finish.
    bool fetch() { return finishTask(m_service->fetchStatus())->done; }
    QStringList screenTimeLines() const { return m_log->lines(QStringLiteral("ScreenTime")); }

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so no status, interval or log
    // line passes from one row to the next.
    void init() { startCase(); }
    void cleanup() { endCase(); }

    // An empty Record() means that decode() must throw JsonReadError for the row.
    void decodeRecord_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<ScreenTimeStatusResponse>>("record");
        using Record = std::optional<ScreenTimeStatusResponse>;
        QTest::newRow("every key, and one unknown") << kFullRecord << Record(fullRecord());
        // is_paused is true here so that the value has to come from the JSON and not from the
        // field's default.
        QTest::newRow("only the required keys")
            << QByteArray(R"({"is_blocked":false,"is_paused":true,"has_limit":false})")
            << Record(minimalRecord(true));
        // For an optional key null counts as absent; the row with is_blocked null shows that a
        // required key gets no such leniency.
        QTest::newRow("optional keys null")
            << QByteArray(
                   R"({"is_blocked":false,"block_reason":null,"minutes_remaining":null,)"
                   R"("seconds_remaining":null,"is_paused":false,)"
                   R"("daily_limit_minutes":null,"has_limit":false,"detected_timezone":null})")
            << Record(minimalRecord());
        QTest::newRow("has_limit missing")
            << QByteArray(R"({"is_blocked":false,"is_paused":false})") << Record();
        QTest::newRow("is_blocked null")
            << QByteArray(R"({"is_blocked":null,"is_paused":false,"has_limit":false})") << Record();
        QTest::newRow("is_paused a string")
            << QByteArray(R"({"is_blocked":false,"is_paused":"false","has_limit":false})")
            << Record();
        // Types are not converted: 1 does not pass for true, nor "false" for false in the row
        // above.
        QTest::newRow("has_limit a number")
            << QByteArray(R"({"is_blocked":false,"is_paused":false,"has_limit":1})") << Record();
        // 1.5 is refused, not cut down to 1.
        QTest::newRow("minutes_remaining a fraction")
            << QByteArray(R"({"is_blocked":false,"is_paused":false,"has_limit":true,)"
                          R"("minutes_remaining":1.5})")
            << Record();
        // A wrong type under an optional key rejects the whole record instead of just leaving that
        // key out.
        QTest::newRow("block_reason a number")
            << QByteArray(R"({"is_blocked":true,"is_paused":false,"has_limit":true,)"
                          R"("block_reason":3})")
            << Record();
        QTest::newRow("not an object") << QByteArray("[true,false,true]") << Record();
        QTest::newRow("not JSON") << QByteArray("blocked") << Record();
    }
    void decodeRecord() {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<ScreenTimeStatusResponse>, record);
        std::optional<ScreenTimeStatusResponse> decoded;
        try {
            decoded = ScreenTimeStatusResponse::decode(json);
        } catch (const JsonReadError& error) {
            // A throw is right only where no record is expected; otherwise the case fails with the
            // decoder's own message.
            QVERIFY2(!record, error.what());
            return;
        }
        // Reached only when decode() returned, so a row that expects a rejection fails here.
        QVERIFY(record);
        QVERIFY(decoded == record);
        // Written back, it reads the same; absent optionals are left out, not null.
        const nlohmann::json encoded = decoded->encode();
        for (const auto& [key, value] : encoded.items())
            QVERIFY2(!value.is_null(), key.c_str());
        QVERIFY(ScreenTimeStatusResponse::decode(QByteArray::fromStdString(encoded.dump())) ==
                *decoded);
    }

    void encodeKeys() {
        // Both sides are JSON values, so the order of keys does not matter. The unknown "extra" is
        // not written, while the 0 minutes are.
        QVERIFY(fullRecord().encode() ==
                nlohmann::json::parse(R"({"is_blocked":true,"block_reason":"bedtime",
                    "minutes_remaining":0,"seconds_remaining":12,"is_paused":false,
                    "daily_limit_minutes":120,"has_limit":true,
                    "detected_timezone":"Europe/Stockholm"})"));
        QVERIFY(
            minimalRecord().encode() ==
            nlohmann::json::parse(R"({"is_blocked":false,"is_paused":false,"has_limit":false})"));
    }

    // Every answer to a fetch while polling with a status already stored: what is logged,
    // the status afterwards, whether polling goes on and how often "deviceRevoked" is posted.
    void fetchAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("logPrefix");
        QTest::addColumn<std::optional<ScreenTimeStatusResponse>>("status");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("revocations");
        QTest::addColumn<int>("notifications");
        using Record = std::optional<ScreenTimeStatusResponse>;
        // Equal to the status fetchAnswers() stores first, so a row that expects it says the
        // answer left the status as it was.
        const Record previous = minimalRecord();
        QTest::newRow("200") << Reply::json(200, kFullRecord) << QString() << Record(fullRecord())
                             << true << 60.0 << 0 << 1;
        QTest::newRow("200, the same status again")
            << Reply::json(200, QByteArray::fromStdString(previous->encode().dump())) << QString()
            << previous << true << 60.0 << 0 << 1;
        // A 200 that cannot be decoded is handled like a failed request: status, interval and
        // timer stay, and no observer is told. The expected line stops before the error's own
        // text.
        QTest::newRow("200 without has_limit")
            << Reply::json(200, R"({"is_blocked":false,"is_paused":false})")
            << logLine("error", "ScreenTime", "Screen time request failed: ") << previous << true
            << 60.0 << 0 << 0;
        // Two notifications, one for the interval going from 60 to 120 and one for the replaced
        // timer; the status is untouched.
        QTest::newRow("429") << Reply::json(429, "{}")
                             << logLine("info", "ScreenTime", "Rate limited, backing off")
                             << previous << true << 120.0 << 0 << 2;
        // Both 404 and 401 stop polling and clear the status, which notifies once; only the 401
        // also posts deviceRevoked.
        QTest::newRow("404") << Reply::json(404, "{}")
                             << logLine("info", "ScreenTime",
                                        "Screen time not available for this device (HTTP 404)")
                             << Record() << false << 60.0 << 0 << 1;
        QTest::newRow("401") << Reply::json(401, "{}")
                             << logLine("error", "ScreenTime", "Device revoked (HTTP 401)")
                             << Record() << false << 60.0 << 1 << 1;
        QTest::newRow("500") << Reply::json(500, "{}")
                             << logLine("error", "ScreenTime", "Screen time fetch failed: HTTP 500")
                             << previous << true << 60.0 << 0 << 0;
        QTest::newRow("connection dropped")
            << Reply::dropConnection()
            << logLine("error", "ScreenTime", "Screen time request failed: ") << previous << true
            << 60.0 << 0 << 0;
    }
    void fetchAnswers() {
        QFETCH(Reply, reply);
        QFETCH(QString, logPrefix);
        QFETCH(std::optional<ScreenTimeStatusResponse>, status);
        QFETCH(bool, polling);
        QFETCH(double, interval);
        QFETCH(int, revocations);
        QFETCH(int, notifications);
        // Answers are served in order: the good one gives the first fetch a status to store, the
        // row's own reply goes to the second.
        m_backend->answer(
            kScreenTimePath,
            {Reply::json(200, R"({"is_blocked":false,"is_paused":false,"has_limit":false})"),
             reply});
        m_service->scheduleTimer();
        QVERIFY(fetch());
        QVERIFY(m_service->screenTimeStatus() == minimalRecord());
        // The log is cleared and the spies are made only now, so the counts below belong to the
        // second fetch alone.
        m_log->clear();
        QSignalSpy changed(m_service.get(), &ScreenTimeService::changed);
        QSignalSpy revoked(&NotificationCenter::shared(), &NotificationCenter::deviceRevoked);

        QVERIFY(fetch());
        const QList<RecordingBackend::Request> requests = m_backend->requests();
        QVERIFY(requests.size() >= 2);
        QCOMPARE(requests.last().method, QByteArray("GET"));
        QCOMPARE(requests.last().path, kScreenTimePath);
        QCOMPARE(requests.last().header("Authorization"), "Bearer " + kTestDeviceToken.toUtf8());
        // A GET without a body has no content type to declare.
        QVERIFY(!requests.last().hasHeader("Content-Type"));
        QVERIFY(requests.last().body.isEmpty());

        const QStringList lines = screenTimeLines();
        if (logPrefix.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            // Only the beginning of the first line is compared, as error texts may follow it.
            // Where polling ends, the stop message must come last.
            QVERIFY2(!lines.isEmpty() && lines.first().startsWith(logPrefix),
                     qPrintable(lines.join('\n')));
            if (!polling)
                QCOMPARE(lines.last(),
                         logLine("info", "ScreenTime", "Screen time polling stopped"));
        }
        QVERIFY(m_service->screenTimeStatus() == status);
        QCOMPARE(m_service->isPolling(), polling);
        QCOMPARE(m_service->intervalSeconds(), interval);
        QCOMPARE(revoked.size(), revocations);
        // A stored answer notifies observers even when the status is unchanged.
        QCOMPARE(changed.size(), notifications);
    }

    // After a 429 the timer runs at 120 s; the first good answer brings back 60 s with one
    // new timer, later good answers leave the timer alone.
    void rateLimitThenRestore() {
        const QByteArray good = R"({"is_blocked":false,"is_paused":false,"has_limit":false})";
        // The last answer in the list repeats, so the 429 meets the first fetch and the three
        // later ones get the good record.
        m_backend->answer(kScreenTimePath, {Reply::json(429, "{}"), Reply::json(200, good)});
        m_service->scheduleTimer();
        QVERIFY(fetch());
        QCOMPARE(m_service->intervalSeconds(), 120.0);
        // intervalSeconds() is the wanted interval and timerPeriod() that of the actual timer;
        // checking both shows that the timer was really replaced, 120 s being 120000 ms.
        QCOMPARE(m_service->timerPeriod(), std::optional(std::chrono::milliseconds(120000)));

        // Each stored status notifies once; a replaced timer and a changed interval add theirs.
        QSignalSpy changed(m_service.get(), &ScreenTimeService::changed);
        QVERIFY(fetch());
        QCOMPARE(m_service->intervalSeconds(), 60.0);
        QCOMPARE(m_service->timerPeriod(), std::optional(std::chrono::milliseconds(60000)));
        QCOMPARE(changed.size(), 3); // status, interval, timer
        changed.clear();
        // The interval is already back at 60 s, so these answers must not restart the timer, which
        // would put off its next fetch each time.
        QVERIFY(fetch());
        QVERIFY(fetch());
        QCOMPARE(changed.size(), 2); // the two statuses only
    }

    // Stopping clears the status and tells the observers, also when already stopped.
    void stopClearsTheStatus() {
        m_backend->answer(kScreenTimePath, Reply::json(200, kFullRecord));
        m_service->scheduleTimer();
        QVERIFY(fetch());
        QVERIFY(m_service->screenTimeStatus().has_value());
        QSignalSpy changed(m_service.get(), &ScreenTimeService::changed);
        m_service->stopPolling();
        // The second call finds nothing to stop or clear, yet still notifies, hence the count of
        // two.
        m_service->stopPolling();
        QVERIFY(!m_service->isPolling());
        QVERIFY(!m_service->screenTimeStatus());
        QCOMPARE(changed.size(), 2);
    }
};

KINDREL_TEST_MAIN(ScreenTimeServiceTest)
#include "test_screen_time_service.moc"
