// What `kindrel --show <window>` asks of the running app: the composition root answers the
// instance channel's "show" requests by opening the window.
#include "app/AppDelegate.h"
#include "app/KindrelMacApp.h"
#include "support/TestEnvironment.h"
#include "ui/pairing/PairingWindowView.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace kindrel;

namespace {

QList<PairingWindowView*> shownPairingWindows() {
    QList<PairingWindowView*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<PairingWindowView*>(widget); window && window->isVisible())
            windows.append(window);
    return windows;
}

} // namespace

class ShowRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void showPairingOpensOneWindow() {
        // Not connected to any daemon: opening a window needs none.
        qputenv("KINDREL_DAEMON_SOCKET",
                kindrel::test::TestEnvironment::current().path("no-daemon.sock").toUtf8());
        KindrelMacApp scene;

        for (int request = 0; request < 2; ++request) {
            const QJsonObject answer =
                QJsonDocument::fromJson(scene.answerInstanceRequest(QStringLiteral("show pairing")))
                    .object();
            QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), true);
        }

        const QList<PairingWindowView*> windows = shownPairingWindows();
        QCOMPARE(windows.size(), 1); // the second request brought the first window forward
        QCOMPARE(windows.first()->windowTitle(), QStringLiteral("Pair Device"));
        QVERIFY(QTest::qWaitForWindowActive(windows.first()));
    }
};

KINDREL_TEST_MAIN(ShowRequestsTest)
#include "test_show_requests.moc"
