// The app idles in the tray with no window made: the menu, pairing and settings windows are
// made when first opened, through whichever door, and the tray's status line needs none of
// them. A window made at start-up holds fonts and text shaping for nothing.
#include "app/KindrelApp.h"
#include "pairing/PairingService.h"
#include "support/DaemonClientHarness.h"
#include "support/PairEverywhere.h"
#include "support/StartSimulators.h"
#include "support/TestEnvironment.h"
#include "ui/TrayIcon.h"
#include "ui/menu/MenuWindow.h"
#include "ui/pairing/PairingWindowView.h"
#include "ui/settings/SettingsWindow.h"

#include <functional>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// The app's windows that exist, shown or not, by class.
QStringList madeWindows() {
    QStringList classes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<MenuWindow*>(widget) || qobject_cast<PairingWindowView*>(widget) ||
            qobject_cast<SettingsWindow*>(widget))
            classes << QString::fromLatin1(widget->metaObject()->className());
    return classes;
}

using Door = std::function<void(KindrelApp&, TrayIcon&)>;

void request(KindrelApp& scene, const char* line) {
    scene.answerInstanceRequest(QString::fromLatin1(line));
}

const QMap<QString, Door> kDoors = {
    {u"tray click"_qs,
     [](KindrelApp&, TrayIcon& tray) { emit tray.menuWindowRequested(QPoint(100, 100)); }},
    {u"tray Settings..."_qs, [](KindrelApp&, TrayIcon& tray) { emit tray.settingsRequested(); }},
    {u"second start"_qs, [](KindrelApp& scene, TrayIcon&) { request(scene, "activate"); }},
    {u"--show menu"_qs, [](KindrelApp& scene, TrayIcon&) { request(scene, "show menu"); }},
    {u"--show pairing"_qs, [](KindrelApp& scene, TrayIcon&) { request(scene, "show pairing"); }},
    {u"--show settings"_qs, [](KindrelApp& scene, TrayIcon&) { request(scene, "show settings"); }},
};

} // namespace

class WindowsOnFirstUseTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;

private slots:
    void initTestCase() {
        // Paired, with protection on: the tooltip says "Protected" only once the daemon's first
        // status has arrived. A parent's computer, said by the daemon, whose word outranks the
        // member type the backend's answers store: re-pairing asks nothing, and the pairing
        // window opens.
        QVERIFY(startSimulators(m_daemon, 50, m_backend, kMiasPairing.deviceId,
                                kMiasPairing.deviceToken));
        QVERIFY(m_daemon.setFields({{"state", "enabled"}, {"member_type", "parent"}}));
        storePairing(kMiasPairing.configCode, kMiasPairing.deviceToken, kMiasPairing.deviceId);
        PairingService::shared().readStoredPairing();
    }

    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->hide();
    }

    // Each row is a door of the table above and the window it opens.
    void eachWindowIsMadeWhenFirstOpened_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("tray click") << u"kindrel::MenuWindow"_qs;
        QTest::newRow("second start") << u"kindrel::MenuWindow"_qs;
        QTest::newRow("--show menu") << u"kindrel::MenuWindow"_qs;
        QTest::newRow("--show pairing") << u"kindrel::PairingWindowView"_qs;
        QTest::newRow("--show settings") << u"kindrel::SettingsWindow"_qs;
        QTest::newRow("tray Settings...") << u"kindrel::SettingsWindow"_qs;
    }
    void eachWindowIsMadeWhenFirstOpened() {
        QFETCH(QString, window);
        const Door door = kDoors.value(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(door);
        KindrelApp scene;
        scene.launch();
        auto* tray = scene.findChild<TrayIcon*>();
        QVERIFY(tray);
        QTRY_COMPARE_WITH_TIMEOUT(tray->toolTip(), QStringLiteral("Kindrel \u2014 Protected"),
                                  kWaitMs);
        QCOMPARE(madeWindows(), QStringList());

        door(scene, *tray);
        QCOMPARE(madeWindows(), QStringList{window});
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (QString::fromLatin1(widget->metaObject()->className()) == window)
                QVERIFY(widget->isVisible());
    }
};

KINDREL_TEST_MAIN(WindowsOnFirstUseTest)
#include "test_windows_on_first_use.moc"
