// The menu window on real widgets, against the daemon simulator and the backend simulator run
// as processes: what it shows for each state of the services, and what its switch, buttons and
// confirmation panels do, clicked and typed.
#include "daemon/DaemonClient.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonClientHarness.h"
#include "support/DaemonSimProcess.h"
#include "support/PairEverywhere.h"
#include "support/QuitsApplication.h"
#include "support/StartSimulators.h"
#include "support/TestEnvironment.h"
#include "support/VisibleTexts.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/kit/WindowHost.h"
#include "ui/menu/MenuBarView.h"
#include "ui/menu/MenuWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// The application delegate as the menu window sees it: records which window it was asked for.
class RecordingWindowHost : public WindowHost {
public:
    // Kept in call order. The cases compare the whole list, so a second or an unexpected request
    // fails them just as a missing one does. init() empties it before the next window is made.
    QStringList requests;
    void showPairingWindow() override { requests << QStringLiteral("pairing"); }
    void showSettingsWindow() override { requests << QStringLiteral("settings"); }
};

} // namespace

// One daemon simulator, one backend simulator and the shared client serve the whole run, while
// each case gets a new window. Whatever a case changes in the shared services has to be undone by
// init(), or it leaks into the next case.
class MenuWindowTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    RecordingWindowHost m_host;
    std::unique_ptr<MenuWindow> m_window;
    // Length of the daemon's log when the case began. commandsSent() skips that many lines, so
    // commands from earlier cases don't count.
    qsizetype m_daemonLinesBefore = 0;

    // Looks a widget up by object name and type among the window's descendants. The object names
    // are therefore a contract between the window and these cases: renaming one there means
    // renaming it here.
    template <typename T> T* find(const char* name) const {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no widget %s", name);
        return widget;
    }
    // Reads the label whether or not it is on screen, so a matching text proves nothing about
    // visibility. Cases that care about both also call shows().
    QString text(const char* label) const { return find<QLabel>(label)->text(); }
    // isVisible() takes the ancestors into account: a widget inside a hidden section, or in a
    // closed window, counts as not shown even if it was never hidden itself.
    bool shows(const char* name) const { return find<QWidget>(name)->isVisible(); }
    // The press and release are delivered before this returns, so effects that the window applies
    // directly in its click handler can be checked on the next line. Effects that travel through
    // the daemon need a QTRY macro.
    void click(const char* button) const {
        QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton);
    }

    // How many one-shot commands of this name the daemon received in this test case.
    int commandsSent(const std::string& name) const {
        int count = 0;
        // Relies on the log only growing during a run: the count taken in init() is used as an
        // index into the later list.
        for (const QByteArray& line : m_daemon.loggedLines().mid(m_daemonLinesBefore)) {
            // With exceptions switched off, a line that isn't valid JSON gives a discarded value.
            // That is not an object, so the check below passes over it.
            const auto command = nlohmann::json::parse(line.toStdString(), nullptr, false);
            // A line without a "command" key yields the empty default and matches no name. Lines
            // carrying "subscribe" are left out because they open an event stream and are not
            // one-shot commands.
            if (command.is_object() && command.value("command", "") == name &&
                !command.contains("subscribe"))
                ++count;
        }
        return count;
    }
    // Pairs this computer with the member type stored as the pairing's (absent: none known).
    void pair(const std::optional<QString>& memberType) {
        // The type is written first, so it is already in place when storePairing() runs. An empty
        // optional stands for a computer whose member type isn't known.
        Preferences::set(PreferenceKeys::memberType, memberType);
        storePairing(kMiasPairing.configCode, kMiasPairing.deviceToken, kMiasPairing.deviceId);
    }
    // Protection on, as the daemon reports it once the switch's view has caught up.
    void protectPairedComputer(const std::optional<QString>& memberType) {
        pair(memberType);
        // The daemon reports the same config code that pair() has just stored. With the stored
        // pairing and this code in agreement, the window shows the protection section.
        QVERIFY(m_daemon.setFields(
            {{"state", "enabled"}, {"config_code", kMiasPairing.configCode.toStdString()}}));
        // Waits for the switch and then the label, because the state comes from another process
        // and reaches the widgets later. Callers can then click the switch at once, knowing that
        // it is on.
        QTRY_VERIFY_WITH_TIMEOUT(find<ToggleSwitch>("protectionSwitch")->isChecked(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text("statusLabel"), QStringLiteral("Protected"), kWaitMs);
    }

private slots:
    void initTestCase() {
        // Set before the simulators start and the client connects, so that whatever reads the
        // scale during those steps already gets 0.05.
        setTimeScaleForTesting(0.05);
        // The backend gets the same device id and token that pair() stores later, so it knows the
        // computer that the cases pair.
        QVERIFY(startSimulators(m_daemon, 150, m_backend, kMiasPairing.deviceId,
                                kMiasPairing.deviceToken));
        // The host is a member of the test object and so outlives every window made in init(). It
        // has to be registered before the first click that asks for another window.
        WindowHost::setShared(&m_host);
        // Connected once for all cases. init() resets what the daemon reports but leaves this
        // connection open.
        DaemonClient::shared().connect();
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().connection().isConnected(), kWaitMs);
    }

    void init() {
        // The order matters: the stores are emptied first, and then the shared service reads them
        // again. Without the second step it would go on holding the pairing of the previous case
        // in memory.
        resetStores();
        PairingService::shared().readStoredPairing();
        // The time zone case starts polling on the shared service and leaves it running, so it is
        // stopped here for the cases that follow.
        ScreenTimeService::shared().stopPolling();
        QVERIFY(m_daemon.resetStatus());
        // The reset reaches the shared client as an event, some time after the simulator has
        // accepted it. A window made before then would start from the previous case's state, and a
        // wait for one of these flags to turn true could succeed on the old value.
        QTRY_VERIFY_WITH_TIMEOUT(!DaemonClient::shared().state().isConfigured &&
                                     !DaemonClient::shared().state().updateAvailable &&
                                     !DaemonClient::shared().state().isCaptivePortal,
                                 kWaitMs);
        m_host.requests.clear();
        // Taken after the reset, so that lines logged up to this point stay out of the count.
        m_daemonLinesBefore = m_daemon.loggedLines().size();
        // A new window for each case means that no confirmation panel left open by the last one
        // can carry over.
        m_window = std::make_unique<MenuWindow>();
        m_window->popUpNear(QPoint(500, 30));
        // The cases test visibility through shows(), which is false for all widgets until the
        // window itself is up.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Destroys the window before the next init() clears the stores, so the old window doesn't
    // react to that reset.
    void cleanup() { m_window.reset(); }

    void notPairedOffersPairingOnly() {
        // The daemon protects and sees a captive portal, but this computer is not paired.
        QVERIFY(m_daemon.setFields({{"state", "enabled"}, {"config_code", "other"}}));
        QVERIFY(m_daemon.controlOk({{"request", "captive_portal"}}));
        // Both flags must have reached the client before the checks below. Otherwise the hidden
        // switch and the "Not paired" label would only show that the daemon's news hadn't arrived
        // yet.
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isCaptivePortal, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isEnabled, kWaitMs);

        QCOMPARE(text("statusLabel"), QStringLiteral("Not paired"));
        QVERIFY(!shows("profileLabel"));
        QVERIFY(!shows("protectionSwitch"));
        QVERIFY(!shows("protectionSpinner"));
        QVERIFY(shows("notPairedSection"));
        QCOMPARE(text("notPairedLabel"), QStringLiteral("Device not paired"));
        // Re-pairing makes no sense without a pairing, so that action is hidden, while settings
        // and quitting stay available.
        QVERIFY(!shows("repairButton"));
        QVERIFY(shows("settingsButton"));
        QVERIFY(shows("quitButton"));

        click("enterPairingCodeButton");
        // The recording host does nothing but note the request, so it must be the menu window
        // itself that closed.
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_host.requests, QStringList{QStringLiteral("pairing")});
    }

    // Everything the window says, read off the screen, for the states a user meets most.
    void visibleTexts_data() {
        // The expected lists are in alphabetical order and keep duplicates. A text that appears
        // twice on screen has to be listed twice, and a new text has to go in at its sorted place.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("texts");
        const QString familyNote = QStringLiteral("This change is visible to your family.");
        QTest::newRow("not paired")
            << "not paired"
            << QStringList{"Device not paired", "Enter Pairing Code", "Kindrel",
                           "Not paired",        "Quit Kindrel",       "Settings..."};
        QTest::newRow("protected, parent")
            << "protected"
            << QStringList{"Kindrel",           "Mia",        "Protected", "Quit Kindrel",
                           "Re-pair Device...", "Settings..."};
        // With both panels open, "Cancel" and the family note appear twice, once for each panel.
        // "Settings..." and "Re-pair Device..." are missing because the quit panel has taken the
        // place of the action list.
        QTest::newRow("child asked to confirm disabling and quitting")
            << "asking"
            << QStringList{"Cancel",        "Cancel",   "Disable",   "Disable Protection?",
                           "Kindrel",       "Mia",      "Protected", "Quit",
                           "Quit Kindrel?", familyNote, familyNote};
    }
    void visibleTexts() {
        QFETCH(QString, state);
        if (state == QLatin1String("not paired")) {
            QTRY_COMPARE_WITH_TIMEOUT(text("statusLabel"), QStringLiteral("Not paired"), kWaitMs);
        } else {
            // The profile name is set before protection goes on, and its label is awaited
            // separately below, since the helper waits only for the switch and the status.
            QVERIFY(m_daemon.setFields({{"profile_name", "Mia"}}));
            // The member type decides which texts can appear: a parent is not asked to confirm, so
            // the "asking" state needs a child.
            protectPairedComputer(state == QLatin1String("protected") ? QStringLiteral("parent")
                                                                      : QStringLiteral("child"));
            QTRY_COMPARE_WITH_TIMEOUT(text("profileLabel"), QStringLiteral("Mia"), kWaitMs);
        }
        if (state == QLatin1String("asking")) {
            // The disable panel is opened before the quit panel. Each is awaited, so that the
            // texts are read when both are up.
            QTest::mouseClick(find<ToggleSwitch>("protectionSwitch"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(shows("disableConfirmation"), kWaitMs);
            click("quitButton");
            QTRY_VERIFY_WITH_TIMEOUT(shows("quitConfirmation"), kWaitMs);
        }
        // The namespace is needed because this slot has the same name as the helper and would hide
        // it. QTEST compares the result with the "texts" column of the current row.
        QTEST(test::visibleTexts(m_window.get()), "texts");
    }

    void statusFollowsTheDaemon_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("status");
        QTest::newRow("configured, off") << QByteArray(R"({"state":"disabled"})") << "Disabled";
        QTest::newRow("protected behind a captive portal")
            << QByteArray(R"({"state":"enabled","captive_portal":true})")
            << "Protected (captive portal)";
        // Fixes the order of the suffixes when both apply: the tamper note comes before the
        // captive portal note.
        QTest::newRow("tampered, off, captive portal")
            << QByteArray(R"({"state":"disabled","tampered":true,"captive_portal":true})")
            << "Disabled (tamper detected) (captive portal)";
    }
    void statusFollowsTheDaemon() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, status);
        pair(QStringLiteral("parent"));
        auto patch = nlohmann::json::parse(fields.toStdString());
        // The rows give only the fields under test. The config code is added here, as without it
        // the daemon would not count as configured for this pairing.
        patch["config_code"] = kMiasPairing.configCode.toStdString();
        QVERIFY(m_daemon.setFields(patch));
        // The label is the one value that is waited for. Once it shows the new state, the sections
        // and the switch are expected to agree with it without further waiting.
        QTRY_COMPARE_WITH_TIMEOUT(text("statusLabel"), status, kWaitMs);
        QVERIFY(!shows("notPairedSection"));
        QVERIFY(shows("repairButton"));
        QVERIFY(shows("protectionSwitch"));
        // The expected position follows from the start of the text: "Protected (captive portal)"
        // means on, while "Disabled (tamper detected) (captive portal)" means off, whatever
        // suffixes come after.
        QCOMPARE(find<ToggleSwitch>("protectionSwitch")->isChecked(),
                 status.startsWith(QLatin1String("Protected")));
    }

    // Switching off: at once for owners, parents, adults and an unknown type; after a
    // confirmation for everyone else, with the family note for children and teens.
    void switchingOff_data() {
        QTest::addColumn<std::optional<QString>>("memberType");
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<bool>("asksFirst");
        QTest::addColumn<bool>("familyNote");
        const std::optional<QString> unknown;
        QTest::newRow("no member type known") << unknown << false << false << false;
        // Together with the next row this shows that the stored type is compared without regard to
        // case: "Parent" and "PARENT" both switch off at once.
        QTest::newRow("Parent") << std::optional<QString>(QStringLiteral("Parent")) << true << false
                                << false;
        QTest::newRow("PARENT") << std::optional<QString>(QStringLiteral("PARENT")) << false
                                << false << false;
        QTest::newRow("child") << std::optional<QString>(QStringLiteral("child")) << false << true
                               << true;
        QTest::newRow("teen, by keyboard")
            << std::optional<QString>(QStringLiteral("teen")) << true << true << true;
        // A type that is neither trusted with switching off at once nor a child or teen. It shows
        // that asking and the family note are decided separately.
        QTest::newRow("guest: asks without the note")
            << std::optional<QString>(QStringLiteral("guest")) << false << true << false;
    }
    void switchingOff() {
        QFETCH(std::optional<QString>, memberType);
        QFETCH(bool, byKeyboard);
        QFETCH(bool, asksFirst);
        QFETCH(bool, familyNote);
        protectPairedComputer(memberType);
        auto* protection = find<ToggleSwitch>("protectionSwitch");
        // Measured while no panel is open, to compare with the height once the panel has appeared.
        const int heightBefore = m_window->height();

        if (byKeyboard) {
            // Keyboard focus belongs to the active window, so the window is activated and awaited
            // first. Without that, setFocus() would not make the switch the application's focus
            // widget and the next check would fail.
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
            protection->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), protection);
            QTest::keyClick(protection, Qt::Key_Space);
        } else {
            QTest::mouseClick(protection, Qt::LeftButton);
        }

        if (!asksFirst) {
            // Sent at once: the switch gives way to a spinner until the daemon has finished.
            QTRY_VERIFY_WITH_TIMEOUT(shows("protectionSpinner"), kWaitMs);
            // The spinner takes the place of the switch, so there is nothing left to click a
            // second time while the command is under way.
            QVERIFY(!shows("protectionSwitch"));
            QTRY_COMPARE_WITH_TIMEOUT(text("statusLabel"), QStringLiteral("Disabled"), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(shows("protectionSwitch"), kWaitMs);
            QVERIFY(!protection->isChecked());
            // Exactly one command: a switch that sent one on the click and another when its state
            // was updated would be caught here.
            QCOMPARE(commandsSent("disable"), 1);
            QVERIFY(!shows("disableConfirmation"));
            return;
        }

        QTRY_VERIFY_WITH_TIMEOUT(shows("disableConfirmation"), kWaitMs);
        QCOMPARE(text("disableConfirmationTitle"), QStringLiteral("Disable Protection?"));
        // For a guest the note is hidden yet still holds its text, which is why the text check
        // below applies to all rows that ask.
        QCOMPARE(shows("disableConfirmationFamilyNote"), familyNote);
        QCOMPARE(text("disableConfirmationFamilyNote"),
                 QStringLiteral("This change is visible to your family."));
        // The switch keeps showing the daemon's state, and the window grew to hold the panel.
        QVERIFY(protection->isChecked());
        QVERIFY(m_window->height() > heightBefore);
        // The absence of a command can't be waited for with QTRY, which would succeed at once. The
        // fixed pause gives a command sent too early time to reach the daemon's log.
        QTest::qWait(300);
        QCOMPARE(commandsSent("disable"), 0);

        click("disableConfirmationCancelButton");
        QTRY_VERIFY_WITH_TIMEOUT(!shows("disableConfirmation"), kWaitMs);
        // The same pause after "Cancel", in case closing the panel sent the command after all.
        QTest::qWait(300);
        QCOMPARE(commandsSent("disable"), 0);
        QVERIFY(DaemonClient::shared().state().isEnabled);
        QCOMPARE(text("statusLabel"), QStringLiteral("Protected"));
    }

    void disableInThePanelSwitchesOff() {
        protectPairedComputer(QStringLiteral("child"));
        QTest::mouseClick(find<ToggleSwitch>("protectionSwitch"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shows("disableConfirmation"), kWaitMs);
        auto* confirm = find<QPushButton>("disableConfirmationConfirmButton");
        QCOMPARE(confirm->text(), QStringLiteral("Disable"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // The panel closes by itself after confirming. The label changes only when the daemon
        // reports the new state, hence the two separate waits.
        QTRY_VERIFY_WITH_TIMEOUT(!shows("disableConfirmation"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text("statusLabel"), QStringLiteral("Disabled"), kWaitMs);
        QCOMPARE(commandsSent("disable"), 1);
        QVERIFY(!find<ToggleSwitch>("protectionSwitch")->isChecked());

        // And on again, without asking.
        QTest::mouseClick(find<ToggleSwitch>("protectionSwitch"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(text("statusLabel"), QStringLiteral("Protected"), kWaitMs);
        // No panel is expected on this way back although the member is a child: confirmation
        // applies to switching off, not to switching on.
        QCOMPARE(commandsSent("enable"), 1);
    }

    // Re-pairing and quitting: at once, or through their panel, which replaces the actions.
    void repairAndQuit_data() {
        QTest::addColumn<std::optional<QString>>("memberType");
        QTest::addColumn<bool>("asksFirst");
        QTest::newRow("no member type known") << std::optional<QString>() << false;
        QTest::newRow("parent") << std::optional<QString>(QStringLiteral("parent")) << false;
        QTest::newRow("child") << std::optional<QString>(QStringLiteral("child")) << true;
    }
    void repairAndQuit() {
        QFETCH(std::optional<QString>, memberType);
        QFETCH(bool, asksFirst);
        protectPairedComputer(memberType);

        if (!asksFirst) {
            // The helper runs the click and reports whether it made the application quit. The test
            // process itself goes on, so the re-pair button can be clicked next in the same
            // window.
            QVERIFY(quitsApplication([this] { click("quitButton"); }));
            click("repairButton");
            QVERIFY(!m_window->isVisible());
            QCOMPARE(m_host.requests, QStringList{QStringLiteral("pairing")});
            return;
        }

        // For a child the same click must not quit but open the panel, which the next lines check.
        QVERIFY(!quitsApplication([this] { click("quitButton"); }));
        QVERIFY(shows("quitConfirmation"));
        QVERIFY(!shows("actionList"));
        QCOMPARE(text("quitConfirmationTitle"), QStringLiteral("Quit Kindrel?"));
        QVERIFY(shows("quitConfirmationFamilyNote"));
        click("quitConfirmationCancelButton");
        QTRY_VERIFY_WITH_TIMEOUT(shows("actionList"), kWaitMs);
        QVERIFY(!shows("quitConfirmation"));

        click("repairButton");
        QTRY_VERIFY_WITH_TIMEOUT(shows("repairConfirmation"), kWaitMs);
        QVERIFY(!shows("actionList"));
        QCOMPARE(text("repairConfirmationTitle"), QStringLiteral("Re-pair Device?"));
        // The opened panel alone must not have asked for the pairing window. That happens on
        // confirming, below.
        QVERIFY(m_host.requests.isEmpty());
        click("repairConfirmationConfirmButton");
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_host.requests, QStringList{QStringLiteral("pairing")});

        // Shown again, the actions are back; quitting through the panel quits.
        m_window->popUpNear(QPoint(500, 30));
        // The window was closed while the re-pair panel was in place of the actions. Showing the
        // window again has to bring the actions back, not the old panel.
        QTRY_VERIFY_WITH_TIMEOUT(shows("actionList"), kWaitMs);
        click("quitButton");
        QTRY_VERIFY_WITH_TIMEOUT(shows("quitConfirmation"), kWaitMs);
        QVERIFY(quitsApplication([this] { click("quitConfirmationConfirmButton"); }));
    }

    // The disable panel sits above the divider and stays while the quit or the re-pair panel
    // takes the place of the actions; each panel's "Cancel" closes only its own.
    void disablePanelBesideQuitOrRepairPanel_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("panel");
        QTest::newRow("quit") << "quitButton"
                              << "quitConfirmation";
        QTest::newRow("re-pair") << "repairButton"
                                 << "repairConfirmation";
    }
    void disablePanelBesideQuitOrRepairPanel() {
        QFETCH(QString, action);
        QFETCH(QString, panel);
        // Kept in a variable because shows() takes a plain character pointer, which has to stay
        // valid across the checks below.
        const QByteArray panelName = panel.toLatin1();
        protectPairedComputer(QStringLiteral("child"));
        QTest::mouseClick(find<ToggleSwitch>("protectionSwitch"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shows("disableConfirmation"), kWaitMs);

        click(action.toLatin1().constData());
        QTRY_VERIFY_WITH_TIMEOUT(shows(panelName.constData()), kWaitMs);
        QVERIFY(shows("disableConfirmation"));
        QVERIFY(!shows("actionList"));
        // Checks the panel that was not asked for: for the "quit" row this is the re-pair panel,
        // and the other way round.
        QVERIFY(!shows(panel == QLatin1String("quitConfirmation") ? "repairConfirmation"
                                                                  : "quitConfirmation"));
        // Position inside the window, not inside the parent. The panels may have different
        // parents, whose own coordinates could not be compared.
        const auto top = [this](const char* name) {
            QWidget* widget = find<QWidget>(name);
            return widget->mapTo(m_window.get(), QPoint(0, 0)).y();
        };
        QVERIFY(top("disableConfirmation") < top(panelName.constData()));
        QVERIFY(m_host.requests.isEmpty());

        // The button name is made from the panel name: "quitConfirmation" gives
        // "quitConfirmationCancelButton". Both panels have to keep to this pattern.
        click((panel + QStringLiteral("CancelButton")).toLatin1().constData());
        QTRY_VERIFY_WITH_TIMEOUT(shows("actionList"), kWaitMs);
        QVERIFY(!shows(panelName.constData()));
        QVERIFY(shows("disableConfirmation"));
        click("disableConfirmationCancelButton");
        QTRY_VERIFY_WITH_TIMEOUT(!shows("disableConfirmation"), kWaitMs);
        QCOMPARE(commandsSent("disable"), 0);
    }

    void settingsClosesTheWindowFirst() {
        click("settingsButton");
        // Since the host only records the request, the window can't have been hidden by a settings
        // window opening over it.
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_host.requests, QStringList{QStringLiteral("settings")});
    }

    void updateBanner_data() {
        QTest::addColumn<QByteArray>("fields");
        // An event to send after the fields, for states that the status fields alone don't
        // produce. Empty means that none is sent.
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button"); // empty: no button
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<QString>("percentage"); // empty: no bar
        // While the update is only "available", the button is shown but disabled. It becomes
        // usable as "Restart" once the status is "ready_to_install".
        QTest::newRow("offered")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"available"})")
            << QByteArray() << "Update 2.1.0 available"
            << "Update" << false << "";
        QTest::newRow("ready")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"ready_to_install"})")
            << QByteArray() << "Update 2.1.0 \u2014 restart to install"
            << "Restart" << true << "";
        QTest::newRow("critical, ready")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"ready_to_install",)"
                          R"("update_mandatory":true})")
            << QByteArray() << "Critical update 2.1.0 \u2014 restart to install"
            << "Restart" << true << "";
        QTest::newRow("critical, downloading")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"available",)"
                          R"("update_mandatory":true})")
            << QByteArray() << "Critical update 2.1.0 \u2014 installing automatically"
            << "Update" << false << "";
        // The fraction 0.427 is cut, not rounded: 42.7 percent shows as "42%". The bar keeps the
        // finer value and stands at 427, in thousandths.
        QTest::newRow("downloading 42 %")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"downloading"})")
            << QByteArray(R"({"event":"update_downloading","detail":"0.427"})") << ""
            << "" << false << "42%";
        QTest::newRow("installing hides version and progress")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"downloading"})")
            << QByteArray(R"({"event":"update_installing"})") << "Updating..."
            << "" << false << "";
        // The mandatory flag still changes the wording during installation, though the version is
        // no longer named.
        QTest::newRow("critical, installing")
            << QByteArray(R"({"update_available":"2.1.0","update_status":"downloading",)"
                          R"("update_mandatory":true})")
            << QByteArray(R"({"event":"update_installing"})") << "Critical update installing..."
            << "" << false << "";
    }
    void updateBanner() {
        QFETCH(QByteArray, fields);
        QFETCH(QByteArray, event);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(bool, buttonEnabled);
        QFETCH(QString, percentage);
        // No row sends a config code, so the banner is shown to depend on the update fields and
        // not on the protection state.
        pair(QStringLiteral("parent"));
        QVERIFY(!shows("updateBanner"));
        QVERIFY(m_daemon.setFields(nlohmann::json::parse(fields.toStdString())));
        // The fields must have arrived before the event is injected, so that the event acts on an
        // update the client already knows about.
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().updateAvailable, kWaitMs);
        if (!event.isEmpty()) {
            QVERIFY(m_daemon.inject(nlohmann::json::parse(event.toStdString())));
            // A download event fills in the progress and an install event sets the updating flag.
            // Either one shows that the client has taken in the event.
            QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().updateProgress ||
                                         DaemonClient::shared().state().isUpdating,
                                     kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shows("updateBanner"), kWaitMs);

        // The banner may still show the previous state until the next render.
        QTRY_COMPARE_WITH_TIMEOUT(shows("updateText"), !text.isEmpty(), kWaitMs);
        // The local column variable "text" hides the member function of that name, hence the
        // explicit this-> here and below.
        if (!text.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(this->text("updateText"), text, kWaitMs);
        QCOMPARE(shows("updateButton"), !button.isEmpty());
        if (!button.isEmpty()) {
            QCOMPARE(find<QPushButton>("updateButton")->text(), button);
            QCOMPARE(find<QPushButton>("updateButton")->isEnabled(), buttonEnabled);
        }
        QCOMPARE(shows("updateProgress"), !percentage.isEmpty());
        QCOMPARE(shows("updatePercentage"), !percentage.isEmpty());
        if (!percentage.isEmpty()) {
            QCOMPARE(this->text("updatePercentage"), percentage);
            QCOMPARE(find<QProgressBar>("updateProgress")->value(), 427);
            // The percentage sits in a frame of its own width, whatever the number.
            QTRY_COMPARE(find<QWidget>("updatePercentage")->width(), 32);
        }
        // The expected value comes from the client's state and not from a column: the spinner
        // belongs to the installing state, not to a download, which has its bar.
        QCOMPARE(shows("updateSpinner"), DaemonClient::shared().state().isUpdating);
        // The icon goes with the button. In the rows for downloading and installing, both are
        // absent.
        QCOMPARE(shows("updateIcon"), !button.isEmpty());
    }

    // Opened in the bottom-right corner, the popup sits above its anchor; when the update
    // banner appears it grows, and must stay inside the screen beside the anchor.
    void popupThatGrowsStaysOnScreen() {
        protectPairedComputer(QStringLiteral("parent"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        m_window->popUpNear(area.bottomRight());
        // Measured after moving to the corner and before the banner appears, so any later
        // difference comes from the banner.
        const int heightBefore = m_window->height();
        QVERIFY(area.contains(m_window->geometry()));

        QVERIFY(
            m_daemon.setFields({{"update_available", "2.1.0"}, {"update_status", "available"}}));
        QTRY_VERIFY_WITH_TIMEOUT(shows("updateBanner"), kWaitMs);
        // Growth is awaited apart from the banner's visibility, because a widget can be visible
        // before the window has been laid out at its new size. Checking the geometry too early
        // would test the old one.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->height() > heightBefore, kWaitMs);
        // The whole rectangle has to lie in the available area. On failure the message gives the
        // window's position and size, and the size of the area, for example "1500,700 300x400 in
        // 1920x1040".
        QVERIFY2(area.contains(m_window->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(m_window->x())
                                .arg(m_window->y())
                                .arg(m_window->width())
                                .arg(m_window->height())
                                .arg(area.width())
                                .arg(area.height())));
        QVERIFY(m_window->geometry().bottom() < area.bottom()); // still above the anchor
    }

    void restartInstallsTheUpdate() {
        pair(QStringLiteral("parent"));
        // Tells the simulator which version its installation leads to. The fields set next only
        // make the client see that update as ready.
        QVERIFY(m_daemon.controlOk({{"request", "set_update"}, {"version", "2.1.0"}}));
        QVERIFY(m_daemon.setFields(
            {{"update_available", "2.1.0"}, {"update_status", "ready_to_install"}}));
        // An enabled button means that the ready state has been rendered, since in the "available"
        // state the button is disabled.
        QTRY_VERIFY_WITH_TIMEOUT(find<QPushButton>("updateButton")->isEnabled(), kWaitMs);
        click("updateButton");
        QTRY_COMPARE_WITH_TIMEOUT(commandsSent("install_update"), 1, kWaitMs);
        // The simulated installation runs to its end before the next case.
        QTRY_VERIFY_WITH_TIMEOUT(shows("updateSpinner"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!shows("updateBanner"), kWaitMs);
        // Checked after the banner has gone: the client must have come to the end of the update,
        // not just lost the banner.
        QCOMPARE(DaemonClient::shared().state().updateLifecycle, UpdateLifecycle::upToDate);
    }

    // A refused command changes nothing but the log.
    void failuresAreLogged_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("control");
        // The whole log line, with its level, component and reason, so a change to the wording in
        // the view has to be repeated in these rows.
        QTest::addColumn<QString>("logLine");
        QTest::newRow("enable") << QByteArray(R"({"state":"disabled"})") << "protectionSwitch"
                                << "error MenuBarView: Enable failed: Refused";
        QTest::newRow("disable") << QByteArray(R"({"state":"enabled"})") << "protectionSwitch"
                                 << "error MenuBarView: Disable failed: Refused";
        QTest::newRow("install update")
            << QByteArray(
                   R"({"state":"enabled","update_available":"2.1.0","update_status":"ready_to_install"})")
            << "updateButton"
            << "error MenuBarView: Install update failed: Refused";
    }
    void failuresAreLogged() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, control);
        QFETCH(QString, logLine);
        // With no member type known, switching off needs no confirmation. With a child, the
        // "disable" row would stop at the panel and no command would be there to refuse.
        pair(std::nullopt);
        auto patch = nlohmann::json::parse(fields.toStdString());
        patch["config_code"] = kMiasPairing.configCode.toStdString();
        QVERIFY(m_daemon.setFields(patch));
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isConfigured, kWaitMs);
        // The common base class covers both the switch and the update button. Visibility and the
        // enabled state are awaited, as the click must land on a control that is ready for it.
        QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(qPrintable(control))->isVisible() &&
                                     find<QAbstractButton>(qPrintable(control))->isEnabled(),
                                 kWaitMs);
        // Remembered before the refusal: false in the "enable" row and true in the other two. Both
        // the state and the switch must still show this afterwards.
        const bool wasEnabled = DaemonClient::shared().state().isEnabled;

        // The refusal is set up before the click, and the log capture is created before it too, so
        // that the error line can't be written while nobody is listening.
        QVERIFY(m_daemon.controlOk({{"request", "refuse"}}));
        LogCapture log;
        QTest::mouseClick(find<QAbstractButton>(qPrintable(control)), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(logLine), kWaitMs);
        QCOMPARE(DaemonClient::shared().state().isEnabled, wasEnabled);
        // The switch is awaited because the view may need another render to return to the daemon's
        // state after the failed command.
        QTRY_COMPARE_WITH_TIMEOUT(find<ToggleSwitch>("protectionSwitch")->isChecked(), wasEnabled,
                                  kWaitMs);
    }

    void captivePortalWarningNeedsTailscale() {
        pair(QStringLiteral("parent"));
        QVERIFY(m_daemon.controlOk({{"request", "captive_portal"}}));
        // The portal has to be known to the client before the warning is checked as absent.
        // Otherwise the check would pass simply because nothing had arrived.
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isCaptivePortal, kWaitMs);
        QVERIFY(!shows("captivePortalWarning"));
        QVERIFY(m_daemon.controlOk({{"request", "tailscale"}}));
        QTRY_VERIFY_WITH_TIMEOUT(shows("captivePortalWarning"), kWaitMs);
        QCOMPARE(text("captivePortalWarningText"),
                 QStringLiteral("Captive portal detected. Disconnect Tailscale to sign in to this "
                                "Wi-Fi network."));
        // Only the portal is withdrawn and Tailscale stays as it is. Together with the check
        // above, this shows that the warning needs both conditions at once.
        QVERIFY(m_daemon.controlOk({{"request", "captive_portal"}, {"active", false}}));
        QTRY_VERIFY_WITH_TIMEOUT(!shows("captivePortalWarning"), kWaitMs);
    }

    void timeZoneLineFromScreenTime_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("timeZone"); // empty: no line
        QTest::newRow("detected")
            << QByteArray(R"({"is_blocked":false,"is_paused":false,"has_limit":false,)"
                          R"("detected_timezone":"Europe/Stockholm"})")
            << "Europe/Stockholm";
        QTest::newRow("not detected")
            << QByteArray(R"({"is_blocked":false,"is_paused":false,"has_limit":false})") << "";
    }
    void timeZoneLineFromScreenTime() {
        QFETCH(QByteArray, status);
        QFETCH(QString, timeZone);
        pair(QStringLiteral("parent"));
        // The status is placed in the backend before polling starts, so the first answer already
        // carries it. Status 200 confirms that the simulator accepted it for this device.
        QVERIFY(m_backend
                    .control(QStringLiteral("screen-time"),
                             {{"device_id", kMiasPairing.deviceId},
                              {"status", nlohmann::json::parse(status.toStdString())}})
                    .status == 200);
        ScreenTimeService::shared().startPolling();
        // Waits until a status has been fetched at all. Without this, the "not detected" row would
        // pass before the backend had answered.
        QTRY_VERIFY_WITH_TIMEOUT(ScreenTimeService::shared().screenTimeStatus(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shows("timeZoneLine"), !timeZone.isEmpty(), kWaitMs);
        if (!timeZone.isEmpty())
            QCOMPARE(text("timeZoneLineText"), timeZone);
    }

    void profileLineAfterTheMemberProfileFetch() {
        pair(QStringLiteral("child"));
        QVERIFY(m_daemon.setFields({{"state", "enabled"},
                                    {"config_code", kMiasPairing.configCode.toStdString()},
                                    {"profile_name", "Study Mac"}}));
        // The name from the daemon is shown first. Waiting for it proves that the later text
        // replaced it and was not there from the start.
        QTRY_COMPARE_WITH_TIMEOUT(text("profileLabel"), QStringLiteral("Study Mac"), kWaitMs);
        PairingService::shared().fetchMemberProfileSoon();
        // Neither the member's name nor the family's was sent by the daemon in this case, so the
        // line must now come from the fetched profile.
        QTRY_COMPARE_WITH_TIMEOUT(text("profileLabel"),
                                  QStringLiteral("Mia \u00B7 Lindgren Family"), kWaitMs);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// code has to be included at the end. Without it the meta-object would be missing, and Qt Test
// finds the cases and their data functions through that.
KINDREL_TEST_MAIN(MenuWindowTest)
#include "test_menu_window.moc"
