// What other doors into the running app open: `kindrel --show <window>` (the instance channel's
// "show" requests), the tray's "Quit Kindrel", and the menu window standing in for a tray that
// never appeared. The family's rules hold through each of them.
#include "app/AppDelegate.h"
#include "app/KindrelApp.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "foundation/TimeScale.h"
#include "support/DaemonClientHarness.h"
#include "support/QuitsApplication.h"
#include "support/TestEnvironment.h"
#include "ui/TrayIcon.h"
#include "ui/menu/MenuBarView.h"
#include "ui/pairing/PairingWindowView.h"
#include "ui/settings/SettingsWindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

#include <optional>

using namespace kindrel;
using namespace kindrel::test;

namespace {

QList<PairingWindowView*> shownPairingWindows() {
    QList<PairingWindowView*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<PairingWindowView*>(widget); window && window->isVisible())
            windows.append(window);
    return windows;
}

bool answersOk(KindrelApp& scene, const QString& request) {
    return QJsonDocument::fromJson(scene.answerInstanceRequest(request))
        .object()
        .value(QStringLiteral("ok"))
        .toBool();
}

// Pairs this computer with the member type stored as the pairing's (absent: none known).
void pairAs(const std::optional<QString>& memberType) {
    Preferences::set(PreferenceKeys::memberType, memberType);
    storePairing(QStringLiteral("mia7f3c2"), QString(64, QLatin1Char('c')), 1001);
}

bool shows(KindrelApp& scene, const char* name) {
    auto* widget = scene.menuWindow()->findChild<QWidget*>(QLatin1String(name));
    return widget && widget->isVisible();
}

} // namespace

class ShowRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Not connected to any daemon: opening a window needs none.
        qputenv("KINDREL_DAEMON_SOCKET",
                TestEnvironment::current().path("no-daemon.sock").toUtf8());
    }

    void init() {
        resetStores();
        PairingService::shared().readStoredPairing();
    }

    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->hide();
    }

    void showPairingOpensOneWindow() {
        KindrelApp scene;

        for (int request = 0; request < 2; ++request)
            QVERIFY(answersOk(scene, QStringLiteral("show pairing")));

        const QList<PairingWindowView*> windows = shownPairingWindows();
        QCOMPARE(windows.size(), 1); // the second request brought the first window forward
        QCOMPARE(windows.first()->windowTitle(), QStringLiteral("Pair Device"));
        QVERIFY(QTest::qWaitForWindowActive(windows.first()));
    }

    // Re-pairing a restricted member's computer asks first, whichever door it comes through;
    // quitting too. A computer not paired yet has nothing to re-pair.
    void familyRulesHoldOutsideTheMenuWindow_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<std::optional<QString>>("memberType");
        QTest::addColumn<bool>("asksBeforeRepairing");
        QTest::addColumn<bool>("asksBeforeQuitting");
        const auto child = std::optional<QString>(QStringLiteral("child"));
        QTest::newRow("child") << true << child << true << true;
        QTest::newRow("guest") << true << std::optional<QString>(QStringLiteral("guest")) << true
                               << true;
        QTest::newRow("parent") << true << std::optional<QString>(QStringLiteral("Parent")) << false
                                << false;
        QTest::newRow("no member type known") << true << std::optional<QString>() << false << false;
        QTest::newRow("not paired, a child's type left over") << false << child << false << true;
    }
    void familyRulesHoldOutsideTheMenuWindow() {
        QFETCH(bool, paired);
        QFETCH(std::optional<QString>, memberType);
        QFETCH(bool, asksBeforeRepairing);
        QFETCH(bool, asksBeforeQuitting);
        if (paired)
            pairAs(memberType);
        else
            Preferences::set(PreferenceKeys::memberType, memberType);
        KindrelApp scene;

        QVERIFY(answersOk(scene, QStringLiteral("show pairing")));
        if (asksBeforeRepairing) {
            QVERIFY(shownPairingWindows().isEmpty());
            QVERIFY(scene.menuWindow()->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(shows(scene, "repairConfirmation"), kWaitMs);
            QVERIFY(!shows(scene, "actionList"));
        } else {
            QCOMPARE(shownPairingWindows().size(), 1);
            QVERIFY(!scene.menuWindow()->isVisible());
        }
        scene.menuWindow()->hide();

        auto* tray = scene.findChild<TrayIcon*>();
        QVERIFY(tray);
        if (!asksBeforeQuitting) {
            QVERIFY(quitsApplication([tray] { emit tray->quitRequested(); }));
            return;
        }
        QVERIFY(!quitsApplication([tray] { emit tray->quitRequested(); }));
        QVERIFY(scene.menuWindow()->isVisible());
        QVERIFY(shows(scene, "quitConfirmation"));
        QVERIFY(!shows(scene, "repairConfirmation"));
        QVERIFY(quitsApplication([&scene] {
            scene.menuWindow()
                ->findChild<QPushButton*>(u"quitConfirmationConfirmButton"_qs)
                ->click();
        }));
    }

    // A panel answers a question asked while the window shows: one left open when the window
    // went away is gone the next time it opens.
    void panelsDoNotOutliveTheWindow() {
        pairAs(QStringLiteral("child"));
        KindrelApp scene;
        MenuBarView* view = scene.menuWindow()->view();
        QVERIFY(answersOk(scene, QStringLiteral("show pairing")));
        view->askToQuit();
        QTRY_VERIFY_WITH_TIMEOUT(shows(scene, "quitConfirmation"), kWaitMs);

        QTest::keyClick(scene.menuWindow(), Qt::Key_Escape);
        QVERIFY(!scene.menuWindow()->isVisible());
        QVERIFY(answersOk(scene, QStringLiteral("show menu")));
        QTRY_VERIFY_WITH_TIMEOUT(shows(scene, "actionList"), kWaitMs);
        QVERIFY(!shows(scene, "quitConfirmation"));
        QVERIFY(!shows(scene, "repairConfirmation"));
        QVERIFY(!view->showsDisableConfirmation());
    }

    // Without a tray, the menu window is the only way back: closing a window it opened brings
    // it back, so the app never runs with nothing on screen.
    void windowedFallbackComesBack_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("windowTitle");
        QTest::newRow("Settings...") << u"settingsButton"_qs << u"Kindrel Settings"_qs;
        QTest::newRow("Enter Pairing Code") << u"enterPairingCodeButton"_qs << u"Pair Device"_qs;
    }
    void windowedFallbackComesBack() {
        QFETCH(QString, button);
        QFETCH(QString, windowTitle);
        setTimeScaleForTesting(0.01);
        KindrelApp scene;
        scene.launch();
        QTRY_VERIFY_WITH_TIMEOUT(scene.menuWindow()->isVisible(), kWaitMs);

        auto* opener = scene.menuWindow()->findChild<QPushButton*>(button);
        QVERIFY(opener);
        opener->click();
        QWidget* opened = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == windowTitle)
                opened = widget;
        QVERIFY(opened);
        QVERIFY(!scene.menuWindow()->isVisible());

        opened->close();
        QTRY_VERIFY_WITH_TIMEOUT(scene.menuWindow()->isVisible(), kWaitMs);
        // Closing the menu window itself is the user's choice and stays closed.
        scene.menuWindow()->close();
        QVERIFY(!scene.menuWindow()->isVisible());
        setTimeScaleForTesting(1);
    }
};

KINDREL_TEST_MAIN(ShowRequestsTest)
#include "test_show_requests.moc"
