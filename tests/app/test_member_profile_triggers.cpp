// When the daemon link's status records and the deferred services ask the backend for the
// member profile: a real socket for the daemon, a real HTTP server for the backend.
#include "credentials/CredentialStore.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "foundation/TimeScale.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"
#include "support/DaemonClientHarness.h"
#include "support/RecordingBackend.h"
#include "support/TestEnvironment.h"

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {

const QString kProfilePath = QStringLiteral("/api/devices/42/member/profile");
constexpr int kSettleMs = 300; // long enough for a fetch that was started to reach the backend

} // namespace

class MemberProfileTriggersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DaemonClientHarness> h;
    std::unique_ptr<RecordingBackend> m_backend;

    // How many profile requests arrived once things have settled.
    qsizetype profileRequestsAfterSettling(qsizetype atLeast) {
        m_backend->awaitRequests(kProfilePath, atLeast);
        QTest::qWait(kSettleMs);
        return m_backend->requests(kProfilePath).size();
    }

private slots:
    void init() {
        h = std::make_unique<DaemonClientHarness>();
        m_backend = std::make_unique<RecordingBackend>();
        h->daemon.setHoldReplies(true); // a reconfiguration stays pending
    }
    void cleanup() {
        AppHeartbeatService::shared().stop();
        ScreenTimeService::shared().stopPolling();
        h.reset();
        m_backend.reset();
    }

    // The first status also starts the deferred services, whose one profile fetch comes when
    // paired; the status's own trigger adds a second.
    void statusTriggersProfileFetch_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("daemonMemberType");
        QTest::addColumn<bool>("storedMemberType");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("triggers");
        QTest::newRow("paired, no member type anywhere") << true << false << false << true << true;
        QTest::newRow("paired, the daemon knows the type")
            << true << true << false << true << false;
        QTest::newRow("paired, the type is stored") << true << false << true << true << false;
        QTest::newRow("paired, daemon unconfigured") << true << false << false << false << false;
        QTest::newRow("not paired") << false << false << false << true << false;
    }
    void statusTriggersProfileFetch() {
        QFETCH(bool, paired);
        QFETCH(bool, daemonMemberType);
        QFETCH(bool, storedMemberType);
        QFETCH(bool, configured);
        QFETCH(bool, triggers);
        if (paired) {
            pairWithTestDevice();
        } else {
            // A token and a device id: a fetch could be sent, if anything asked for one.
            QVERIFY(CredentialStore::shared().save(kTestDeviceToken, CredentialKey::deviceToken));
            Preferences::setInteger(QStringLiteral("deviceId"), kTestDeviceId);
            PairingService::shared().readStoredPairing();
            QVERIFY(!PairingService::shared().isPaired());
        }
        if (storedMemberType)
            Preferences::setString(QStringLiteral("memberType"), QStringLiteral("teen"));
        QVERIFY(h->connectClient());
        json record = {{"state", configured ? "enabled" : "unconfigured"}};
        if (daemonMemberType)
            record["member_type"] = "child";

        QVERIFY(h->push(record));

        const qsizetype expected = (paired ? 1 : 0) + (triggers ? 1 : 0);
        QCOMPARE(profileRequestsAfterSettling(expected), expected);
    }

    // The deferred services fetch the profile of a paired computer once, whether the first
    // status or the fallback started them; later statuses that know the member type add none.
    void deferredServicesFetchProfileOnce_data() {
        QTest::addColumn<bool>("byFallback");
        QTest::newRow("started by the first status") << false;
        QTest::newRow("started by the fallback") << true;
    }
    void deferredServicesFetchProfileOnce() {
        QFETCH(bool, byFallback);
        pairWithTestDevice();
        const json status = {{"state", "enabled"}, {"member_type", "child"}};
        if (byFallback) {
            setTimeScaleForTesting(0.01);
            DaemonClient& client = h->makeClient();
            client.connect(); // nobody listens yet
            QTRY_VERIFY(client.connection().hasStartedDeferredServices());
            QVERIFY(!client.connection().hasReceivedFirstStatus());
            QCOMPARE(profileRequestsAfterSettling(1), 1);
            QVERIFY(h->daemon.listen());
            QTRY_VERIFY(h->daemon.subscriberCount() > 0);
        } else {
            QVERIFY(h->connectClient());
        }

        QVERIFY(h->push(QList<json>{status, status, status}));

        QVERIFY(h->client->connection().hasStartedDeferredServices());
        QCOMPARE(profileRequestsAfterSettling(1), 1);
    }
};

KINDREL_TEST_MAIN(MemberProfileTriggersTest)
#include "test_member_profile_triggers.moc"
