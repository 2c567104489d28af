// The Updates section on a real window, against the daemon simulator through the app's shared
// DaemonClient.
#include "daemon/DaemonClient.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "support/JsonCompare.h"
#include "support/LogLine.h"
#include "support/SharedClientOnSim.h"
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/settings/UpdatesSection.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;
using S = std::optional<QString>;

namespace {

// The daemon's update state at the start of every case: automatic installs, nothing offered,
// never checked.
const json kQuietDaemon = {{"state", "enabled"},
                           {"auto_install", true},
                           {"update_status", "up_to_date"},
                           {"update_mandatory", false},
                           {"update_available", nullptr},
                           {"update_release_notes", nullptr},
                           {"last_update_check", nullptr},
                           {"next_update_check", nullptr}};

} // namespace

// Drives the section from both ends. A case changes the simulator's state, the shared client
// reports the change, the section renders, and the widgets are read back by object name; in the
// other direction a click becomes a command that the simulator records. Cases compare right after
// setFields() without waiting, so they rely on the new state being rendered by the time it
// returns. The simulator lives for the whole run and the window for one row, which is why init()
// puts every daemon field back.
class UpdatesSectionTest : public QObject {
    Q_OBJECT
private:
    SharedClientOnSim m_daemon;
    // Owns the section as its parent. m_section only points into it and is valid from init() until
    // cleanup() resets the window.
    std::unique_ptr<QWidget> m_window;
    UpdatesSection* m_section = nullptr;

    // Finds a widget by object name and type; a widget of another class under that name counts as
    // missing too. The callers use the result at once, so the warning is what tells which name was
    // wrong.
    template <typename T> T* find(const char* name) {
        T* widget = m_section->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no widget named %s", name);
        return widget;
    }
    // Asks whether the widget would show within the window, so a hidden parent between the two
    // counts as hidden, while the state of the window itself does not matter.
    bool shows(const char* name) { return find<QWidget>(name)->isVisibleTo(m_window.get()); }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    // Clicks a radio button on its indicator, where a person would.
    void clickOption(const char* name) {
        auto* option = find<QRadioButton>(name);
        // A radio button reacts only on its indicator and label. The default click goes to the
        // centre, which can miss both when the layout stretches the button.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    }
    bool isAutomaticShown() { return find<QRadioButton>("automaticInstallOption")->isChecked(); }
    bool isNotifyShown() { return find<QRadioButton>("notifyInstallOption")->isChecked(); }

private slots:
    void initTestCase() {
        // The scale is global, so cleanupTestCase() sets it back to 1.
        setTimeScaleForTesting(0.05);
        // If this fails, QTest runs none of the cases.
        QVERIFY(m_daemon.start({"--state", "enabled", "--config-code", "mia7f3c2", "--profile-name",
                                "Mia", "--transition-delay-ms", "10"}));
    }
    void cleanupTestCase() {
        QVERIFY(m_daemon.sim.terminate());
        setTimeScaleForTesting(1);
    }

    // Runs before each row. The daemon is made quiet first and the window built after that, so the
    // section starts from a known state.
    void init() {
        resetStores();
        // Withdraws the version 2.2 that an earlier case may have offered. The fields follow, so
        // that they have the last word on the state.
        QVERIFY(m_daemon.control({{"request", "set_update"}, {"version", nullptr}}));
        QVERIFY(m_daemon.setFields(kQuietDaemon));
        // After the resets, so that a count such as received("install_update").size() covers this
        // case alone.
        m_daemon.forgetReceived();
        m_window = std::make_unique<QWidget>();
        m_section = new UpdatesSection(m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(m_section);
        // The section as its window renders it: on every change of the daemon client.
        auto* renders = new RenderScheduler(m_window.get(), [this] { m_section->render(); });
        renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
        // The scheduler acts on changes only, and the daemon's state was set before the section
        // existed, so the first rendering has to be asked for.
        m_section->render();
        // The width matters: checkForUpdates() expects a long message to be cut to fit and a short
        // one to appear whole.
        m_window->resize(410, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() {
        // Goes first, so that no later change of the client renders a section whose case is over.
        m_window.reset();
        // A refusal a case did not use up must not reach the next one.
        QVERIFY(m_daemon.control({{"request", "refuse"}, {"count", 0}}));
    }

    // The selection follows the daemon and not the click. An empty logLine marks an accepted
    // change; the refused row has the same mode before and after.
    void installModeMovesOnlyWhenAccepted_data() {
        QTest::addColumn<bool>("automaticBefore");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("automaticAfter");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("notify, accepted") << true << false << false << QString();
        QTest::newRow("automatic, accepted") << false << false << true << QString();
        QTest::newRow("notify, refused")
            << true << true << true
            << logLine("error", "SettingsView", "Set auto-install failed: Refused");
    }
    void installModeMovesOnlyWhenAccepted() {
        QFETCH(bool, automaticBefore);
        QFETCH(bool, refused);
        QFETCH(bool, automaticAfter);
        QFETCH(QString, logLine);
        QVERIFY(m_daemon.setFields({{"auto_install", automaticBefore}}));
        QCOMPARE(isAutomaticShown(), automaticBefore);
        // Arranged before the click, so that it meets the set_auto_install command.
        if (refused)
            QVERIFY(m_daemon.control({{"request", "refuse"}, {"message", "Refused"}}));
        // Begins after the setup, so it holds only what the click brings about.
        LogCapture log;

        // Picks the option that is not selected, so that the click asks for a change.
        clickOption(automaticBefore ? "notifyInstallOption" : "automaticInstallOption");
        // The click alone does not move the selection: it still shows the daemon's mode.
        QCOMPARE(isAutomaticShown(), automaticBefore);
        // Both buttons are checked, since one of them being right does not prove that the other is
        // off.
        QCOMPARE(isNotifyShown(), !automaticBefore);

        // Waits for exactly one command; only then is the element below there to be read.
        QTRY_COMPARE_WITH_TIMEOUT(m_daemon.received("set_auto_install").size(), 1, kWaitMs);
        // The command spells the key "autoInstall", while the daemon's state field is
        // "auto_install".
        QCOMPARE_JSON(m_daemon.received("set_auto_install")[0],
                      json({{"command", "set_auto_install"}, {"autoInstall", !automaticBefore}}));
        if (logLine.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(isAutomaticShown(), automaticAfter, kWaitMs);
        } else {
            // On a refusal the selection already has its final value, so waiting for it would pass
            // before the answer came. The log line shows that the refusal has arrived, and the
            // selection is compared after it.
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(logLine), kWaitMs);
            QCOMPARE(isAutomaticShown(), automaticAfter);
        }
        QCOMPARE(isNotifyShown(), !automaticAfter);
        // The note belongs to the notify mode and is hidden in the automatic one.
        QCOMPARE(shows("installModeNote"), !automaticAfter);
    }

    // A disabled daemon still takes both controls; the unconfigured one switches them off.
    void controlsNeedAConfiguredDaemon_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("unconfigured") << "unconfigured" << false;
        QTest::newRow("disabled") << "disabled" << true;
    }
    void controlsNeedAConfiguredDaemon() {
        QFETCH(QString, state);
        QFETCH(bool, enabled);
        QVERIFY(m_daemon.setFields({{"state", state.toStdString()}}));
        QCOMPARE(find<QWidget>("installModePicker")->isEnabled(), enabled);
        QCOMPARE(find<QPushButton>("checkForUpdatesButton")->isEnabled(), enabled);
    }

    // Each row holds only the fields that differ from kQuietDaemon, as JSON text; init() has set
    // the rest. The first row changes auto_install alone and so brings up the note and nothing
    // else.
    void showsTheDaemonsUpdateState_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("note");
        QTest::addColumn<S>("critical");
        QTest::addColumn<S>("releaseNotes");
        QTest::addColumn<bool>("installNow");
        QTest::newRow("notify, nothing offered")
            << QByteArray(R"({"auto_install": false})") << true << S() << S() << false;
        QTest::newRow("critical update ready")
            << QByteArray(R"({"update_mandatory": true, "update_status": "ready_to_install",
                             "update_available": "2.2", "update_release_notes": "Fixes"})")
            << false << S("Critical update ready \u2014 restart to install.") << S("Fixes") << true;
        // The same version and notes as the row before, but while downloading the notes and the
        // install button are withheld and the critical line changes its wording.
        QTest::newRow("critical update downloading")
            << QByteArray(R"({"update_mandatory": true, "update_status": "downloading",
                             "update_available": "2.2", "update_release_notes": "Fixes"})")
            << false << S("Critical update is installing automatically.") << S() << false;
        QTest::newRow("available, empty notes")
            << QByteArray(R"({"update_status": "available", "update_available": "2.2",
                             "update_release_notes": ""})")
            << false << S() << S() << false;
    }
    void showsTheDaemonsUpdateState() {
        QFETCH(QByteArray, fields);
        QFETCH(bool, note);
        QFETCH(S, critical);
        QFETCH(S, releaseNotes);
        QFETCH(bool, installNow);
        QVERIFY(m_daemon.setFields(json::parse(fields.toStdString())));
        QCOMPARE(shows("installModeNote"), note);
        // A hidden line counts as no value, so one comparison covers both whether it shows and
        // what it says.
        QCOMPARE(shows("criticalUpdateLine") ? S(text("criticalUpdateLineText")) : S(), critical);
        QCOMPARE(shows("releaseNotesBlock") ? S(text("releaseNotesText")) : S(), releaseNotes);
        QCOMPARE(shows("installNowButton"), installNow);
        // The quiet state has null for both times and no row sets them, so both read "Never"
        // throughout.
        QCOMPARE(text("lastCheckedValue"), QStringLiteral("Never"));
        QCOMPARE(text("nextCheckValue"), QStringLiteral("Never"));
    }

    // The two refusals are 25 and 303 characters long; the limit of 100 in the test tells the one
    // that must fit from the one that must be cut.
    void checkForUpdates_data() {
        QTest::addColumn<S>("refusal");
        QTest::newRow("answered") << S();
        QTest::newRow("refused") << S("Update server unreachable");
        QTest::newRow("refused at length")
            << S(QStringLiteral("Update server unreachable: ") +
                 QStringLiteral("the connection to the update server timed out ").repeated(6));
    }
    void checkForUpdates() {
        QFETCH(S, refusal);
        if (refusal)
            QVERIFY(m_daemon.control({{"request", "refuse"}, {"message", refusal->toStdString()}}));
        auto* button = find<QPushButton>("checkForUpdatesButton");
        QCOMPARE(button->text(), QStringLiteral("Check for updates"));
        QVERIFY(!shows("checkForUpdatesProgress"));
        LogCapture log;

        QTest::mouseClick(button, Qt::LeftButton);
        // Read straight after the click, without a wait: the button is locked and emptied by the
        // press itself, not by the daemon's answer.
        QVERIFY(!button->isEnabled());
        QVERIFY(button->text().isEmpty());
        QVERIFY(shows("checkForUpdatesProgress"));
        // The one wait for the whole exchange. The command list, the error and the times below are
        // read once, so they must be settled when the button comes back.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kWaitMs);
        QCOMPARE(button->text(), QStringLiteral("Check for updates"));
        QVERIFY(!shows("checkForUpdatesProgress"));

        // The status is asked for after the check, answered or not.
        const QStringList commands = m_daemon.receivedNames();
        const qsizetype check = commands.indexOf(QStringLiteral("check_update"));
        QVERIFY(check >= 0);
        // The search starts at the check, so an earlier status request does not count: in "status
        // check_update status" the check is at 1 and the match at 2. Without a later one the
        // result is -1 and the test fails.
        QVERIFY2(commands.indexOf(QStringLiteral("status"), check) > check,
                 qPrintable(commands.join(QLatin1Char(' '))));

        QCOMPARE(shows("checkErrorMessage"), refusal.has_value());
        const QString failure = logLine("error", "SettingsView", "Check for updates failed: %1")
                                    .arg(refusal.value_or(""));
        // The log gets the full message exactly once, even where the label shows a shortened one.
        QCOMPARE(log.count(failure), refusal ? 1 : 0);
        if (refusal) {
            // One line within the section; a message too long for it ends in "…", and the
            // whole message is the tooltip.
            auto* message = find<QLabel>("checkErrorMessage");
            const QString shown = message->text();
            QCOMPARE(message->toolTip(), *refusal);
            QVERIFY(!message->wordWrap());
            // Measures the text as drawn against the room the label has, so a message that is
            // merely clipped at the edge fails.
            QVERIFY(message->fontMetrics().horizontalAdvance(shown) <=
                    message->contentsRect().width());
            if (refusal->size() > 100)
                QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < refusal->size(),
                         qPrintable(shown));
            else
                QCOMPARE(shown, *refusal);
            // A refused check does not count as a check: the time stays unset.
            QCOMPARE(text("lastCheckedValue"), QStringLiteral("Never"));
            // The message stays until the next press, which clears it at once.
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(!shows("checkErrorMessage"));
            // Lets the second check finish before cleanup() takes the window away.
            QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kWaitMs);
        } else {
            // These times come from the running clock, so only the fixed part of each text is
            // compared: the end of a past time and the beginning of a future one.
            QVERIFY2(text("lastCheckedValue").endsWith(QStringLiteral(" ago")),
                     qPrintable(text("lastCheckedValue")));
            QVERIFY2(text("nextCheckValue").startsWith(QStringLiteral("in ")),
                     qPrintable(text("nextCheckValue")));
        }
    }

    // The buttons beside the caption texts have the small control size; "Install now" is the
    // app's one accent-filled button.
    void buttonsAreSmallAndInstallNowProminent() {
        QVERIFY(m_daemon.control({{"request", "set_update"}, {"version", "2.2"}}));
        QVERIFY(m_daemon.setFields(
            {{"update_status", "ready_to_install"}, {"update_available", "2.2"}}));
        QVERIFY(shows("installNowButton"));
        // find() asks for the base class, so a missing button and one of the wrong kind fail on
        // different lines.
        QVERIFY(qobject_cast<ProminentButton*>(find<QPushButton>("installNowButton")));
        QVERIFY(!qobject_cast<ProminentButton*>(find<QPushButton>("checkForUpdatesButton")));
        for (const char* name : {"checkForUpdatesButton", "installNowButton"}) {
            auto* button = find<QPushButton>(name);
            // Carries the same text but the default size, so a difference in height comes from the
            // control size and not from the label.
            const QPushButton ordinary(button->text());
            QVERIFY2(button->font().pointSizeF() < QApplication::font().pointSizeF(), name);
            QVERIFY2(button->sizeHint().height() < ordinary.sizeHint().height(), name);
        }
    }

    void installNow_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("accepted") << false;
        QTest::newRow("refused") << true;
    }
    void installNow() {
        QFETCH(bool, refused);
        QVERIFY(m_daemon.control({{"request", "set_update"}, {"version", "2.2"}}));
        // The version is offered first and then reported as ready, the state in which the button
        // shows.
        QVERIFY(m_daemon.setFields(
            {{"update_status", "ready_to_install"}, {"update_available", "2.2"}}));
        QVERIFY(shows("installNowButton"));
        if (refused)
            QVERIFY(m_daemon.control({{"request", "refuse"}, {"message", "Refused"}}));
        LogCapture log;

        QTest::mouseClick(find<QPushButton>("installNowButton"), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(m_daemon.received("install_update").size(), 1, kWaitMs);
        if (refused) {
            // The command's arrival does not tell how it was answered. The button is visible
            // before the refusal as well, so it is looked at only after the log line.
            QTRY_VERIFY_WITH_TIMEOUT(
                log.contains(logLine("error", "SettingsView", "Install update failed: Refused")),
                kWaitMs);
            QVERIFY(shows("installNowButton"));
        } else {
            // The daemon installs and reports itself up to date: the button goes with the state.
            QTRY_VERIFY_WITH_TIMEOUT(!shows("installNowButton"), kWaitMs);
            // A successful installation leaves no line from SettingsView, neither an error nor any
            // other.
            QVERIFY(log.lines().filter(QStringLiteral("SettingsView")).isEmpty());
        }
    }
};

KINDREL_TEST_MAIN(UpdatesSectionTest)
#include "test_updates_section.moc"
