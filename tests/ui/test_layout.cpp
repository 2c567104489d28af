// Every window in every state the user meets, laid out on a real X server (an Xvfb of the
// test's own, Qt on xcb) and checked widget by widget: nothing squeezed below its minimum, no
// single line of text cut off, nothing outside its window, and the menu window exactly as tall
// as its content. CTest runs it at scale 1, at scale 2 (QT_SCALE_FACTOR) and with a default
// font half as large again as usual (KINDREL_TEST_FONT_SCALE=1.5).
#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "pairing/PairingViewModel.h"
#include "platform/Preferences.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonClientHarness.h"
#include "support/DaemonSimProcess.h"
#include "support/LayoutCheck.h"
#include "support/PairEverywhere.h"
#include "support/PairingCodes.h"
#include "support/StartSimulators.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"
#include "ui/menu/MenuWindow.h"
#include "ui/pairing/PairingWindowView.h"
#include "ui/settings/SettingsWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdio>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// Twice the pixels of a common laptop screen, so it holds every window at scale 2 as well.
constexpr QSize kLargeScreen(2560, 1600);

// A state of the menu window: the computer's pairing, the daemon's report and what the user
// clicked.
struct MenuState {
    // When this is empty, enterMenuState never calls protect(), so daemonFields is ignored and the
    // row shows the unpaired window.
    QString memberType{}; // empty: not paired
    // A key given here replaces the default of the same name in protect(): {"state", "disabled"}
    // turns the usual "enabled" off.
    nlohmann::json daemonFields =
        nlohmann::json::object(); // merged into a protecting, configured daemon's status
    QString downloadProgress{};   // an "update_downloading" event's fraction, if any
    bool timeZone = false;
    // A row with clicks is checked in one window only; a row without any is also checked in a
    // second, freshly opened window.
    QStringList clicks{}; // buttons, by objectName, in order
    QString firstName = QStringLiteral("Mia");
    QString familyName = QStringLiteral("Lindgren");
};

// The values double as tab indices: settingsWindow() casts them to int for setCurrentIndex, so
// general is 0, diagnostics 1 and about 2. The order must stay that of the window's tabs.
enum class SettingsTab { general, diagnostics, about };

// A state of the settings window.
struct SettingsState {
    // If false, daemonFields has no effect, because only the paired branch of settingsWindow()
    // passes it on to protect().
    bool paired = false;
    nlohmann::json daemonFields = nlohmann::json::object();
    SettingsTab tab = SettingsTab::general;
    bool betaUnlocked = false;
    QStringList clicks{};
};

// Posted renders and layout requests run one nesting level at a time; a few rounds let every
// one of them run before the window is looked at.
void settle() {
    // A fixed number of rounds also ends when a timer or a repaint keeps posting new events.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The mandatory key is left out, not sent as false, for an ordinary update. The version is always
// there, and protect() waits until the client reports that same version.
nlohmann::json banner(const char* status, bool mandatory = false) {
    nlohmann::json fields = {{"update_available", "2.1.0"}, {"update_status", status}};
    if (mandatory)
        fields["update_mandatory"] = true;
    return fields;
}

// Works on its own copy, so one banner can serve a row with the portal warning and a row without
// it.
nlohmann::json withCaptivePortal(nlohmann::json fields) {
    fields.update({{"captive_portal", true}, {"tailscale_blocking_captive", true}});
    return fields;
}

const QString kLongReleaseNotes = QStringLiteral(
    "Blocked pages now explain which of the family's rules applied and who can change it. "
    "Protection resumes faster after the computer wakes from sleep, also on networks that "
    "ask for a sign-in page first. Screen-time limits follow the member's own time zone when "
    "travelling. The diagnostics report lists the DNS servers in the order they are asked, "
    "and a dozen smaller fixes make the settings window easier to read with large text.");

} // namespace

// Lets QVariant carry the struct, which addColumn and QFETCH need. The macro has to stand outside
// the namespace and after the complete type.
Q_DECLARE_METATYPE(MenuState)
Q_DECLARE_METATYPE(SettingsState)

class LayoutTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;

    // QFAIL returns from this helper, not from the test that called it. A failure in the first
    // window is recorded and the test still goes on to its later checks, so one run can report
    // several states.
    static void expectNoFaults(QWidget* window, bool heightFollowsContent, const QString& state) {
        const QStringList faults = layoutFaults(window, heightFollowsContent);
        if (!faults.isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("%1:\n  %2").arg(state, faults.join(QStringLiteral("\n  ")))));
    }

    static void click(QWidget* window, const QString& name) {
        auto* button = window->findChild<QAbstractButton*>(name);
        // Like the other checks in helpers, this leaves only click() when it fails. The null test
        // comes first, so a missing button fails with its name instead of crashing.
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
        // The next click may need a button that this one brings up, as
        // quitConfirmationCancelButton follows quitButton in one of the rows.
        settle();
    }

    // Pairs the computer and has the daemon protect it, unless these fields of its status say
    // otherwise.
    void protect(const QString& memberType, const nlohmann::json& fields) {
        Preferences::set(PreferenceKeys::memberType, memberType);
        // The same pairing goes to the app's store here, to the daemon's status below and, in
        // initTestCase(), to the backend simulator, so all three agree on the device.
        storePairing(kMiasPairing.configCode, kMiasPairing.deviceToken, kMiasPairing.deviceId);
        nlohmann::json status = {{"state", "enabled"},
                                 {"config_code", kMiasPairing.configCode.toStdString()},
                                 {"profile_name", "Mia"},
                                 {"member_type", memberType.toStdString()}};
        // Merged last so that the row's fields win. What the wait expects is then read from the
        // merged status: for a row with {"state", "disabled"}, enabled becomes false and the wait
        // asks for a client that is not enabled.
        status.update(fields);
        QVERIFY(m_daemon.setFields(status));
        // The wait below reads this reference again on each try, so it depends on state() giving
        // the client's live state and not a snapshot.
        const DaemonState& daemon = DaemonClient::shared().state();
        const bool enabled = status["state"] == "enabled";
        const bool captivePortal = status.value("captive_portal", false);
        // Without an update in the status the expected value is nullopt, so the wait also insists
        // that no update is reported. With banner() it is "2.1.0".
        const std::optional<QString> update =
            status.contains("update_available")
                ? std::optional(
                      QString::fromStdString(status["update_available"].get<std::string>()))
                : std::nullopt;
        // Fields such as update_status, tampered or the release notes are not waited for by
        // themselves; they are taken to arrive with the ones compared here. A timeout returns from
        // protect() only, which is why callers ask currentTestFailed() afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(daemon.isEnabled == enabled && !daemon.isLoading &&
                                     daemon.updateAvailable == update &&
                                     daemon.isCaptivePortal == captivePortal,
                                 kWaitMs);
    }

    void showTimeZone() {
        // The answer is in place before polling starts, so the first poll can already bring the
        // time zone. Blocking, pausing and limits are all off, which leaves the zone as the one
        // notable thing in it.
        QVERIFY(m_backend
                    .control(QStringLiteral("screen-time"),
                             {{"device_id", kMiasPairing.deviceId},
                              {"status",
                               {{"is_blocked", false},
                                {"is_paused", false},
                                {"has_limit", false},
                                {"detected_timezone", "America/Argentina/Buenos_Aires"}}}})
                    .status == 200);
        ScreenTimeService::shared().startPolling();
        QTRY_VERIFY_WITH_TIMEOUT(ScreenTimeService::shared().screenTimeStatus(), kWaitMs);
    }

    void enterMenuState(const MenuState& state) {
        Preferences::set(PreferenceKeys::memberFirstName, state.firstName);
        Preferences::set(PreferenceKeys::memberFamilyName, state.familyName);
        // An unpaired computer still has a daemon that answers. init() has waited for isConfigured
        // to be false, so seeing it turn true proves that this new status has arrived.
        if (state.memberType.isEmpty()) {
            QVERIFY(m_daemon.setFields({{"state", "disabled"}}));
            QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isConfigured, kWaitMs);
        } else {
            protect(state.memberType, state.daemonFields);
            // A failed check inside protect() does not stop this function, so without this test
            // the event and the time zone would be sent on top of a state that never came about.
            if (QTest::currentTestFailed())
                return;
        }
        // The event follows the status, so the client already knows of the update when the
        // progress comes in. The wait asks that there is some progress, not that it is 0.42.
        if (!state.downloadProgress.isEmpty()) {
            QVERIFY(m_daemon.inject({{"event", "update_downloading"},
                                     {"detail", state.downloadProgress.toStdString()}}));
            QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().updateProgress, kWaitMs);
        }
        if (state.timeZone)
            showTimeZone();
    }

private slots:
    void initTestCase() {
        QVERIFY(startSimulators(m_daemon, 50, m_backend, kMiasPairing.deviceId,
                                kMiasPairing.deviceToken));
        // The rows wait for changes of the client's state, so the connection must stand before the
        // first of them. A failure here makes Qt Test skip the remaining functions.
        DaemonClient::shared().connect();
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().connection().isConnected(), kWaitMs);
    }

    // Qt Test calls this before each data row as well as before each plain function, so a row
    // never builds on the state of the one before.
    void init() {
        resetStores();
        // Comes after the stores are reset: the service reads them again and drops the pairing an
        // earlier row left in memory.
        PairingService::shared().readStoredPairing();
        ScreenTimeService::shared().stopPolling();
        QVERIFY(m_daemon.resetStatus());
        // Waits for the client and not just the daemon. A leftover isConfigured or update from the
        // last row could otherwise satisfy the next row's wait at once, before its own status has
        // come.
        QTRY_VERIFY_WITH_TIMEOUT(!DaemonClient::shared().state().isConfigured &&
                                     !DaemonClient::shared().state().updateAvailable &&
                                     !DaemonClient::shared().state().isCaptivePortal,
                                 kWaitMs);
    }

    // The simulators are members and end with the test object, after this, so the client has
    // stopped before its daemon goes away.
    void cleanupTestCase() { DaemonClient::shared().stop(); }

    // Members a row does not name keep their defaults. Designated initialisers must follow the
    // order of declaration in MenuState. The row's name ends up in the failure message.
    void menuWindow_data() {
        QTest::addColumn<MenuState>("state");
        // As scripts/screenshots renders them.
        QTest::newRow("menu-not-paired") << MenuState{};
        QTest::newRow("menu-child-disable-confirmation")
            << MenuState{.memberType = "child", .clicks = {"protectionSwitch"}};
        QTest::newRow("menu-update-downloading") << MenuState{.memberType = "parent",
                                                              .daemonFields = banner("downloading"),
                                                              .downloadProgress = "0.42"};
        QTest::newRow("menu-critical-update-ready")
            << MenuState{.memberType = "parent", .daemonFields = banner("ready_to_install", true)};

        // Each kind of update banner, with the time-zone line and with the captive-portal
        // warning.
        const std::pair<const char*, nlohmann::json> banners[] = {
            {"updating", banner("installing")},
            {"critical update installing", banner("installing", true)},
            {"downloading", banner("downloading")},
            {"update available", banner("available")},
            {"update ready", banner("ready_to_install")},
            {"critical update ready", banner("ready_to_install", true)},
        };
        // Six banners with two rows each give twelve rows, named for example "updating, time zone"
        // and "updating, captive portal".
        for (const auto& [kind, fields] : banners) {
            // QByteArray makes this a comparison of text; two plain char pointers would be
            // compared by address. Only the "downloading" row gets a fraction, and for the others
            // the empty text means that no event is sent.
            const QString progress = QByteArray(kind) == "downloading" ? "0.42" : "";
            QTest::addRow("%s, time zone", kind) << MenuState{.memberType = "parent",
                                                              .daemonFields = fields,
                                                              .downloadProgress = progress,
                                                              .timeZone = true};
            QTest::addRow("%s, captive portal", kind)
                << MenuState{.memberType = "parent",
                             .daemonFields = withCaptivePortal(fields),
                             .downloadProgress = progress};
        }
        QTest::newRow("every notice")
            << MenuState{.memberType = "child",
                         .daemonFields = withCaptivePortal(banner("ready_to_install", true)),
                         .timeZone = true};

        // The confirmation panels, alone and together.
        QTest::newRow("quit panel") << MenuState{.memberType = "child", .clicks = {"quitButton"}};
        QTest::newRow("re-pair panel")
            << MenuState{.memberType = "child", .clicks = {"repairButton"}};
        QTest::newRow("quit panel without the family note")
            << MenuState{.memberType = "guest", .clicks = {"quitButton"}};
        QTest::newRow("disable and quit panels")
            << MenuState{.memberType = "child", .clicks = {"protectionSwitch", "quitButton"}};
        QTest::newRow("disable and re-pair panels, update banner, time zone")
            << MenuState{.memberType = "teen",
                         .daemonFields = banner("ready_to_install"),
                         .timeZone = true,
                         .clicks = {"protectionSwitch", "repairButton"}};
        // Opening a panel and closing it again checks that the window gives back the height the
        // panel took, since expectNoFaults() is told that the height follows the content.
        QTest::newRow("quit panel closed again") << MenuState{
            .memberType = "child", .clicks = {"quitButton", "quitConfirmationCancelButton"}};

        // The state given here overrides the "enabled" of protect(), so this computer is paired
        // but its protection is off.
        QTest::newRow("longest status line") << MenuState{
            .memberType = "parent",
            .daemonFields = {{"state", "disabled"}, {"tampered", true}, {"captive_portal", true}}};
        QTest::newRow("long profile line")
            << MenuState{.memberType = "child",
                         .firstName = "Maximiliana-Josephine",
                         .familyName = "Vasquez de la Fuente-Lindqvist"};
    }

    // The window open while the state arrives, and a window opened in that state.
    void menuWindow() {
        QFETCH(MenuState, state);
        const QString name = QString::fromUtf8(QTest::currentDataTag());

        MenuWindow open;
        // At scale 2 the 2560 by 1600 pixels are 1280 by 800 in Qt's units, so x = 1000 is still
        // on the screen.
        open.popUpNear(QPoint(1000, 30));
        QVERIFY(QTest::qWaitForWindowExposed(&open));
        enterMenuState(state);
        if (QTest::currentTestFailed())
            return;
        settle();
        for (const QString& button : state.clicks)
            click(&open, button);
        expectNoFaults(&open, true, name + QStringLiteral(" (window open while it changed)"));

        if (!state.clicks.isEmpty())
            return; // the panels answer a question asked in that window
        // Here the first layout already has the whole state to place, whereas the other window had
        // to adapt to changes. Either path can fail without the other.
        MenuWindow fresh;
        fresh.popUpNear(QPoint(600, 30));
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        settle();
        expectNoFaults(&fresh, true, name + QStringLiteral(" (window opened in it)"));
    }

    // The pairing window's pages, reached through its own buttons as scripts/screenshots
    // reaches them.
    void pairingWindow() {
        const QString code = addPairingCode(m_backend);
        QVERIFY(!code.isEmpty());
        // The callback the window takes is left empty, as the test has nothing to do when it is
        // called.
        PairingWindowView window([] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto model = window.viewModel();
        auto* pages = window.findChild<QStackedWidget*>();
        // Writes one character per cell from the first cell on, over what is there: "WX2Y" puts W
        // in cell 0 and Y in cell 3, replacing the two characters entered before.
        const auto enter = [&](const QString& characters) {
            for (int i = 0; i < characters.size(); ++i)
                model->enterCellText(i, characters.mid(i, 1));
        };
        // The page alone does not show that the answer has come: after a wrong code it stays
        // "codeEntryPage". The wait therefore also wants loading to be over and an error to be
        // present or absent as expected.
        const auto press = [&](const char* button, const char* page, bool withError) {
            auto* pressed = window.findChild<QPushButton*>(QLatin1String(button));
            QTRY_VERIFY_WITH_TIMEOUT(pressed->isEnabled(), kWaitMs);
            pressed->click();
            QTRY_VERIFY_WITH_TIMEOUT(pages->currentWidget()->objectName() == QLatin1String(page) &&
                                         !model->isLoading() &&
                                         model->error().has_value() == withError,
                                     kWaitMs);
            settle();
        };

        // Two characters leave the code unfinished, so this is the page as it looks halfway
        // through typing.
        enter(code.left(2));
        settle();
        expectNoFaults(&window, false, QStringLiteral("pairing-code"));
        enter(QStringLiteral("WX2Y"));
        press("continueButton", "codeEntryPage", true);
        expectNoFaults(&window, false, QStringLiteral("pairing-code-error"));
        enter(code);
        press("continueButton", "confirmationPage", false);
        expectNoFaults(&window, false, QStringLiteral("pairing-confirmation"));
        press("connectButton", "successPage", false);
        expectNoFaults(&window, false, QStringLiteral("pairing-success"));
        // The protection the pairing switched on is through before the next state begins.
        QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isEnabled, kWaitMs);
    }

    // Rows that set no tab open the general one, which is where the update rows are looked at,
    // apart from the one on the about tab.
    void settingsWindow_data() {
        QTest::addColumn<SettingsState>("state");
        // As scripts/screenshots renders them.
        QTest::newRow("settings-general-not-paired") << SettingsState{};
        QTest::newRow("settings-general-paired") << SettingsState{.paired = true};
        QTest::newRow("settings-diagnostics-captive-portal")
            << SettingsState{.paired = true,
                             .daemonFields = {{"captive_portal", true}},
                             .tab = SettingsTab::diagnostics};
        QTest::newRow("settings-about-update-ready") << SettingsState{
            .paired = true, .daemonFields = banner("ready_to_install"), .tab = SettingsTab::about};
        QTest::newRow("settings-updates-critical-ready")
            << SettingsState{.paired = true, .daemonFields = banner("ready_to_install", true)};
        QTest::newRow("settings-updates-check-failed")
            << SettingsState{.paired = true, .clicks = {"checkForUpdatesButton"}};
        QTest::newRow("settings-update-channel-confirm-beta")
            << SettingsState{.paired = true, .betaUnlocked = true, .clicks = {"betaChannelOption"}};

        // Takes the ordinary banner and adds a text long enough to wrap over many lines, to see
        // whether the layout makes room for it.
        nlohmann::json longNotes = banner("ready_to_install");
        longNotes["update_release_notes"] = kLongReleaseNotes.toStdString();
        QTest::newRow("long release notes")
            << SettingsState{.paired = true, .daemonFields = longNotes};
    }

    void settingsWindow() {
        QFETCH(SettingsState, state);
        // Preferences, pairing and daemon status are all set before the window is built, so the
        // window starts out in the state instead of changing into it.
        if (state.betaUnlocked)
            Preferences::set(PreferenceKeys::betaChannelUnlocked, true);
        if (state.paired) {
            Preferences::set(PreferenceKeys::pairedDeviceName, QStringLiteral("Mia's laptop"));
            Preferences::set(PreferenceKeys::pairedProfileName, QStringLiteral("Mia"));
            Preferences::set(PreferenceKeys::memberFamilyName, QStringLiteral("Lindgren"));
            protect(QStringLiteral("child"), state.daemonFields);
            if (QTest::currentTestFailed())
                return;
        } else {
            QVERIFY(m_daemon.setFields({{"state", "disabled"}}));
            QTRY_VERIFY_WITH_TIMEOUT(DaemonClient::shared().state().isConfigured, kWaitMs);
        }
        // The daemon must be told to refuse before the button is clicked further down, otherwise
        // the check could get a different answer and the error text would not appear.
        if (state.clicks.contains(QStringLiteral("checkForUpdatesButton")))
            QVERIFY(m_daemon.control(
                {{"request", "refuse"}, {"message", "Update server unreachable"}}));

        SettingsWindow window;
        window.tabs()->setCurrentIndex(static_cast<int>(state.tab));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        for (const QString& button : state.clicks)
            click(&window, button);
        const bool checks = state.clicks.contains(QStringLiteral("checkForUpdatesButton"));
        // The refusal comes back some time after the click. Measuring earlier would check the
        // window without the error message this row is about.
        if (checks)
            QTRY_VERIFY_WITH_TIMEOUT(
                window.findChild<QLabel*>(QStringLiteral("checkErrorMessage"))->isVisible(),
                kWaitMs);
        // The message has just become visible, so the layout has to run once more before it is
        // measured.
        settle();
        expectNoFaults(&window, false, QString::fromUtf8(QTest::currentDataTag()));
        if (checks) // the failed check ends before the next state begins
            QTRY_VERIFY_WITH_TIMEOUT(
                window.findChild<QPushButton*>(QStringLiteral("checkForUpdatesButton"))
                    ->isEnabled(),
                kWaitMs);
    }
};

// The display comes before the application, which connects to it when it starts.
int runLayoutTest(int argc, char** argv) {
    // Declared first and so destroyed last: the test and then the application go before the X
    // server they are connected to.
    XvfbDisplay display;
    const QString failure = display.start(kLargeScreen);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start: %s\n", qPrintable(failure));
        // A missing display counts as a failure of the test, not as a skip.
        return 1;
    }
    // Both variables must be set before QApplication is constructed, because the constructor
    // chooses the platform plugin and connects to the display.
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Windows open and close from row to row, and closing the last one must not make the
    // application quit in between.
    app.setQuitOnLastWindowClosed(false);
    // An unset variable or one that is not a number converts to 0, which leaves the font as it is.
    if (const double scale = qEnvironmentVariable("KINDREL_TEST_FONT_SCALE").toDouble();
        scale > 0) {
        QFont font = QApplication::font();
        // With 1.5 a font of 10 points becomes 15. This counts on a default font sized in points,
        // as pointSizeF() is -1 for one sized in pixels.
        font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    LayoutTest test;
    // The result is the exit code CTest sees: 0 when nothing failed, otherwise not 0.
    return QTest::qExec(&test, argc, argv);
}
KINDREL_TEST_RUN(runLayoutTest)

#include "test_layout.moc"
