// A view that reads values from the preferences renders when the service that wrote them
// publishes its change: the member's first name after a member-profile fetch (from a real
// HTTP server), the member type after a daemon's "member_type_changed" event (on a real
// socket). The view here reads them as the menu window does: the first name from the
// preferences, the member type from the daemon, else from the preferences.
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "support/DaemonClientHarness.h"
#include "support/RecordingBackend.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"
#include "ui/kit/RenderScheduler.h"

#include <QLabel>

#include <memory>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {

const QString kProfilePath = QStringLiteral("/api/devices/7/member/profile");

// A label showing "<first name> / <member type>", re-rendered once per burst of changes of the
// two services.
class ProfileView : public QLabel {
public:
    explicit ProfileView(DaemonClient& daemon)
        : m_daemon(daemon)
        , m_renders(new RenderScheduler(this, [this] { render(); })) {
        m_renders->observe(&daemon, &DaemonClient::changed);
        m_renders->observe(&PairingService::shared(), &PairingService::changed);
        render();
    }

private:
    void render() {
        const QString none = QStringLiteral("none");
        const QString memberType = m_daemon.state().memberType.value_or(
            Preferences::string(QStringLiteral("memberType")).value_or(none));
        setText(Preferences::string(QStringLiteral("memberFirstName")).value_or(none) +
                QStringLiteral(" / ") + memberType);
    }

    DaemonClient& m_daemon;
    RenderScheduler* m_renders;
};

} // namespace

class ViewReadsFreshValuesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DaemonClientHarness> h;

private slots:
    void init() {
        h = std::make_unique<DaemonClientHarness>();
        QVERIFY(h->connectClient());
    }
    void cleanup() { h.reset(); }

    // Only the first name is new: the family name and the stored member type stay, so the
    // first name is the one change to announce.
    void memberProfileFetch() {
        Preferences::setString(QStringLiteral("memberFirstName"), QStringLiteral("Old"));
        Preferences::setString(QStringLiteral("memberFamilyName"), QStringLiteral("Lee"));
        Preferences::setString(QStringLiteral("memberType"), QStringLiteral("adult"));
        storePairing(QStringLiteral("code-1"), QString(64, QLatin1Char('a')), 7);
        ProfileView view(*h->client);
        QCOMPARE(view.text(), QStringLiteral("Old / adult"));

        RecordingBackend backend(RecordingBackend::notFound());
        backend.queueJson(kProfilePath, 200,
                          R"({"id":1,"first_name":"Sam","age_group":"teen","family_name":"Lee"})");
        const auto outcome = finishTask(PairingService::shared().fetchMemberProfile());
        QVERIFY(outcome->done);
        QVERIFY(!outcome->error);
        QCOMPARE(backend.requests(kProfilePath).size(), 1);

        QTRY_COMPARE(view.text(), QStringLiteral("Sam / adult"));
        QCOMPARE(PairingService::shared().memberFirstName(), std::optional(QStringLiteral("Sam")));
    }

    void memberTypeChangedEvent() {
        QVERIFY(h->push(json{{"state", "enabled"}}));
        ProfileView view(*h->client);
        QCOMPARE(view.text(), QStringLiteral("none / none"));

        QVERIFY(h->push(json{{"event", "member_type_changed"}, {"detail", "child"}}));
        QTRY_COMPARE(view.text(), QStringLiteral("none / child"));
        QVERIFY(h->push(json{{"event", "member_type_changed"}, {"detail", "Parent"}}));
        QTRY_COMPARE(view.text(), QStringLiteral("none / Parent"));
        QVERIFY(h->push(json{{"event", "member_type_changed"}}));
        QTRY_COMPARE(view.text(), QStringLiteral("none / none"));

        // With nothing from the daemon, the type another service stores reaches the view too.
        PairingService::shared().updateMemberType(QStringLiteral("teen"));
        QTRY_COMPARE(view.text(), QStringLiteral("none / teen"));
    }
};

KINDREL_TEST_MAIN(ViewReadsFreshValuesTest)
#include "test_view_reads_fresh_values.moc"
