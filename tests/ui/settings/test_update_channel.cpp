// The Update Channel section and the beta-channel unlock on the version text, on a real window
// against the daemon simulator through the app's shared DaemonClient.
#include "daemon/DaemonClient.h"
#include "foundation/LogCapture.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "support/JsonCompare.h"
#include "support/LogLine.h"
#include "support/SharedClientOnSim.h"
#include "support/TestEnvironment.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Theme.h"
#include "ui/settings/BetaChannelUnlock.h"
#include "ui/settings/UpdateChannelSection.h"
#include "ui/settings/VersionLabel.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {

// The inputs that unlockGestures() tries on the version text. perform() turns each one into real
// mouse or key events.
enum class Gesture { click, altClick, shortcut, shortcutWithoutAlt };

// Every colour the version text takes, in order, so that a colour shown only for a moment is
// seen however late the test looks.
class TextColorHistory : public QObject {
public:
    explicit TextColorHistory(VersionLabel* label)
        : m_label(label) {
        // Only colours set after this point are recorded, so the history has to be built before
        // the gesture under test. QObject drops the filter when the history is destroyed.
        label->installEventFilter(this);
    }
    bool contains(QRgb color) const { return m_colors.contains(color); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Relies on the label announcing each step of a fade as a palette change. The colour is
        // read back from the label because the event carries none.
        if (event->type() == QEvent::PaletteChange)
            m_colors.append(m_label->textColor().rgba());
        // Returning false passes the event on, so watching the label doesn't alter how it behaves.
        return false;
    }

private:
    VersionLabel* m_label;
    QList<QRgb> m_colors;
};

} // namespace

// Lets QTest carry a Gesture in a QVariant, which addColumn<Gesture>() and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Gesture)

class UpdateChannelTest : public QObject {
    Q_OBJECT
private:
    SharedClientOnSim m_daemon;
    // Owns every widget below through Qt parenting. The raw pointers are valid only from
    // makeWindow() until cleanup() resets the window.
    std::unique_ptr<QWidget> m_window;
    QFrame* m_divider = nullptr;
    UpdateChannelSection* m_section = nullptr;
    VersionLabel* m_version = nullptr;

    // The settings window's arrangement in small: the divider and the section it belongs to,
    // and the version text whose shortcut works anywhere in the window.
    void makeWindow() {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_divider = new QFrame(m_window.get());
        m_divider->setFrameShape(QFrame::HLine);
        m_section = new UpdateChannelSection(m_window.get());
        m_version = new VersionLabel(m_window.get());
        layout->addWidget(m_divider);
        layout->addWidget(m_section);
        layout->addWidget(m_version);
        m_section->bindVisibility(m_divider);
        // The section and the version text as their window renders them.
        auto* renders = new RenderScheduler(m_window.get(), [this] {
            m_section->render();
            m_version->render();
        });
        // A render can be due for two reasons, a new daemon state or a toggled unlock, and one
        // scheduler serves both. It is a child of the window, so its callback can't outlive the
        // widgets it renders.
        renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
        renders->observe(&BetaChannelUnlock::shared(), &BetaChannelUnlock::changed);
        // No signal has fired yet, so the first render is asked for by hand and run at once. The
        // window is then shown with its contents already in the right state.
        renders->markDirty();
        letViewsRender();
        m_window->resize(410, 260);
        m_window->show();
        m_window->activateWindow();
    }

    // Searches the whole tree under the window by object name. Callers use the result unchecked,
    // so a name passed here must exist in the widgets; the warning tells which one didn't.
    template <typename T> T* find(const char* name) {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no widget named %s", name);
        return widget;
    }
    // Asks whether the widget would show if the window did. It looks at the hidden state of the
    // widget and its parents below the window, so the answer doesn't depend on the window being on
    // screen.
    bool shows(const char* name) { return find<QWidget>(name)->isVisibleTo(m_window.get()); }
    bool isChecked(const char* name) { return find<QRadioButton>(name)->isChecked(); }
    void click(const char* name) {
        auto* widget = find<QWidget>(name);
        // Aims near the left edge, at mid height. A radio button stretched by its layout takes
        // clicks only around its indicator and text, so QTest's default of the centre could miss
        // it.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    }
    // Runs the renders that the last changes queued.
    static void letViewsRender() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
    // toggle() flips the state, so this unlocks only from the locked state that each test starts
    // in.
    static void unlock() {
        BetaChannelUnlock::shared().toggle();
        letViewsRender();
    }
    QString question() { return find<QLabel>("channelSwitchQuestion")->text(); }
    // Changes the channel on the simulator's side, as if the daemon had done it by itself. Tests
    // read the picker straight after this, without a wait, so it must not return before the client
    // has the new state.
    bool setDaemonChannel(const char* channel) {
        return m_daemon.setFields({{"update_channel", channel}});
    }
    void perform(Gesture gesture) {
        constexpr auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
        switch (gesture) {
        case Gesture::click:
            QTest::mouseClick(m_version, Qt::LeftButton);
            break;
        case Gesture::altClick:
            QTest::mouseClick(m_version, Qt::LeftButton, Qt::AltModifier);
            break;
        case Gesture::shortcut:
            // Sent to the window and not to the label, because the shortcut has to work wherever
            // the focus is.
            QTest::keyClick(m_window.get(), Qt::Key_B, all);
            break;
        case Gesture::shortcutWithoutAlt:
            QTest::keyClick(m_window.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        }
    }

private slots:
    // At the real time scale: the highlight's 0.8 s leave the test time to see the accent
    // colour after its 0.3 s fade-in.
    void initTestCase() {
        // One simulator serves all tests, so whatever a test changes in it has to be put back by
        // init() or cleanup().
        QVERIFY(m_daemon.start({"--state", "enabled", "--config-code", "mia7f3c2", "--profile-name",
                                "Mia", "--transition-delay-ms", "10"}));
    }
    void cleanupTestCase() { QVERIFY(m_daemon.sim.terminate()); }

    void init() {
        resetStores();
        QVERIFY(m_daemon.setFields({{"update_channel", "stable"},
                                    {"update_status", "up_to_date"},
                                    {"update_available", nullptr}}));
        // Comes after the fields are set, so that checks on received() cover only what the test
        // itself causes.
        m_daemon.forgetReceived();
        // Set before makeWindow(), so that the first render already has this version and build.
        AppInfo::overrideForTesting({QStringLiteral("2.1"), QStringLiteral("2512567"), {}, {}, {}});
        makeWindow();
        // Shortcuts fire only in the active window, so a test that started earlier could lose its
        // key press.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() {
        m_window.reset();
        AppInfo::resetForTesting();
        // Ends any refusal a test has asked for. Otherwise "to beta, refused" could make the next
        // row, "back to stable", fail.
        QVERIFY(m_daemon.control({{"request", "refuse"}, {"count", 0}}));
    }

    // An even number of toggles leaves the channel locked and an odd number unlocked. On stable
    // that decides whether the section shows; on beta it shows either way, so that a user there
    // can still leave.
    void sectionShowsWhenUnlockedOrOnBeta_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<bool>("shown");
        QTest::newRow("stable, locked") << "stable" << 0 << false;
        QTest::newRow("stable, unlocked") << "stable" << 1 << true;
        QTest::newRow("stable, unlocked and locked again") << "stable" << 2 << false;
        QTest::newRow("beta, locked") << "beta" << 0 << true;
        QTest::newRow("beta, unlocked and locked again") << "beta" << 2 << true;
    }
    void sectionShowsWhenUnlockedOrOnBeta() {
        QFETCH(QString, channel);
        QFETCH(int, toggles);
        QFETCH(bool, shown);
        QVERIFY(setDaemonChannel(channel.toLatin1().constData()));
        for (int i = 0; i < toggles; ++i)
            BetaChannelUnlock::shared().toggle();
        // Toggling only queues a render, so the widgets are up to date only after this.
        letViewsRender();
        QCOMPARE(m_section->isVisibleTo(m_window.get()), shown);
        // The divider must come and go with the section through bindVisibility(), or a stray line
        // would stay in the window.
        QCOMPARE(m_divider->isVisibleTo(m_window.get()), shown);
        if (shown) // the picker starts from the daemon's channel
            QVERIFY(isChecked(channel == "beta" ? "betaChannelOption" : "stableChannelOption"));
    }

    void cancelPutsThePickerBack() {
        // On stable the section is hidden until unlocked, and its options couldn't be clicked.
        unlock();
        QVERIFY(isChecked("stableChannelOption"));
        QVERIFY(!shows("channelConfirmation"));
        QVERIFY(!shows("betaChannelWarning"));

        click("betaChannelOption");
        QVERIFY(shows("channelConfirmation"));
        QCOMPARE(question(), QStringLiteral("Switch to Beta? You'll receive pre-release builds "
                                            "that may be unstable."));
        QVERIFY(shows("betaChannelWarning"));
        // While the question is open the picker is disabled, so the choice can't change under the
        // text that asks about it.
        QVERIFY(!find<QWidget>("channelPicker")->isEnabled());
        // Both buttons have the small control size; "Switch" is the accent-filled one.
        QVERIFY(qobject_cast<ProminentButton*>(find<QPushButton>("switchChannelButton")));
        QVERIFY(!qobject_cast<ProminentButton*>(find<QPushButton>("cancelChannelSwitchButton")));
        for (const char* name : {"cancelChannelSwitchButton", "switchChannelButton"}) {
            auto* button = find<QPushButton>(name);
            // A plain button with the same text, never shown, as the measure: any difference in
            // height comes from the control size and not from the label.
            const QPushButton ordinary(button->text());
            QVERIFY2(button->font().pointSizeF() < QApplication::font().pointSizeF(), name);
            QVERIFY2(button->sizeHint().height() < ordinary.sizeHint().height(), name);
        }

        click("cancelChannelSwitchButton");
        QVERIFY(!shows("channelConfirmation"));
        QVERIFY(!shows("betaChannelWarning"));
        QVERIFY(isChecked("stableChannelOption"));
        QVERIFY(find<QWidget>("channelPicker")->isEnabled());
        // Neither picking an option nor cancelling may send anything to the daemon. Only "Switch"
        // does.
        QVERIFY(m_daemon.received().isEmpty());
    }

    // "question" is just the start of the text, and "after" is the channel once the daemon has
    // answered. In the refused rows "after" equals "from".
    void switchChannel_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("after");
        QTest::newRow("to beta") << "stable"
                                 << "beta"
                                 << "Switch to Beta?" << false << "beta";
        QTest::newRow("to beta, refused") << "stable"
                                          << "beta"
                                          << "Switch to Beta?" << true << "stable";
        QTest::newRow("back to stable") << "beta"
                                        << "stable"
                                        << "Switch to Stable?" << false << "stable";
        QTest::newRow("back to stable, refused") << "beta"
                                                 << "stable"
                                                 << "Switch to Stable?" << true << "beta";
    }
    void switchChannel() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, question);
        QFETCH(bool, refused);
        QFETCH(QString, after);
        const auto option = [](const QString& channel) {
            return channel == "beta" ? "betaChannelOption" : "stableChannelOption";
        };
        unlock();
        QVERIFY(setDaemonChannel(from.toLatin1().constData()));
        QVERIFY(isChecked(option(from)));
        if (refused)
            QVERIFY(m_daemon.control({{"request", "refuse"}, {"message", "Refused"}}));
        LogCapture log;

        click(option(to));
        // The fetched column hides the method of the same name, hence this->.
        QVERIFY2(this->question().startsWith(question), qPrintable(this->question()));
        click("switchChannelButton");
        // Sending: the confirmation is gone and the picker holds the new channel meanwhile.
        QVERIFY(!shows("channelConfirmation"));
        QVERIFY(isChecked(option(to)));

        QTRY_COMPARE_WITH_TIMEOUT(m_daemon.received("set_update_channel").size(), 1, kWaitMs);
        QCOMPARE_JSON(m_daemon.received("set_update_channel")[0],
                      json({{"command", "set_update_channel"}, {"channel", to.toStdString()}}));
        const QString failure =
            logLine("error", "SettingsView", "Set update channel failed: Refused");
        // Each outcome needs its own sign that the answer has come. After a refusal the channel is
        // still "from", so waiting for it would succeed at once, before the answer; the logged
        // failure is what marks the end.
        if (refused)
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(failure), kWaitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(DaemonClient::shared().state().updateChannel, to, kWaitMs);
        QCOMPARE(DaemonClient::shared().state().updateChannel, after);
        // After a refusal the picker has to leave the channel it held while sending and go back to
        // the daemon's. In "to beta, refused" it goes from stable to beta and back to stable.
        QVERIFY(isChecked(option(after)));
        QVERIFY(!shows("channelConfirmation"));
        // The warning belongs to beta itself and not just to the question, so it stays after the
        // confirmation has closed.
        QCOMPARE(shows("betaChannelWarning"), after == "beta");
        QCOMPARE(log.count(failure), refused ? 1 : 0);
    }

    void daemonChannelChangeKeepsAnOpenConfirmation() {
        unlock();
        click("betaChannelOption");
        QVERIFY(shows("channelConfirmation"));

        QVERIFY(setDaemonChannel("beta"));
        QVERIFY(isChecked("betaChannelOption"));
        QVERIFY(shows("channelConfirmation"));
        // Cancel takes the daemon's channel as it is now.
        click("cancelChannelSwitchButton");
        QVERIFY(isChecked("betaChannelOption"));
        QVERIFY(!shows("channelConfirmation"));

        // Without a confirmation open, the picker follows the daemon.
        QVERIFY(setDaemonChannel("stable"));
        QVERIFY(isChecked("stableChannelOption"));
        QVERIFY(!shows("channelConfirmation"));
        // The picker moved twice here because the daemon's channel changed. Following the daemon
        // must not send that channel back as a command.
        QVERIFY(m_daemon.received("set_update_channel").isEmpty());
    }

    void pickerWaitsForAnUpdateInProgress() {
        unlock();
        QVERIFY(find<QWidget>("channelPicker")->isEnabled());
        // The section is unlocked and no question is open, so the update in progress is the only
        // reason left for the picker to be disabled.
        QVERIFY(m_daemon.setFields({{"update_status", "installing"}, {"update_available", "2.2"}}));
        QVERIFY(!find<QWidget>("channelPicker")->isEnabled());
    }

    void unlockGestures_data() {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("plain click") << Gesture::click << false;
        QTest::newRow("Alt-click") << Gesture::altClick << true;
        QTest::newRow("Ctrl+Shift+Alt+B") << Gesture::shortcut << true;
        QTest::newRow("Ctrl+Shift+B") << Gesture::shortcutWithoutAlt << false;
    }
    void unlockGestures() {
        QFETCH(Gesture, gesture);
        QFETCH(bool, toggles);
        // Starts locked and on stable, so that the section showing later can only come from the
        // gesture.
        QVERIFY(!m_section->isVisibleTo(m_window.get()));
        LogCapture log;
        const TextColorHistory colors(m_version);

        perform(gesture);
        letViewsRender();
        // A gesture that doesn't count must leave the preference unwritten, which differs from a
        // stored false. False is stored only on locking again, as checked further down.
        QCOMPARE(Preferences::stored(PreferenceKeys::betaChannelUnlocked),
                 toggles ? std::optional(true) : std::nullopt);
        QCOMPARE(log.count(logLine("info", "SettingsView", "Beta channel unlocked")),
                 toggles ? 1 : 0);
        QCOMPARE(m_section->isVisibleTo(m_window.get()), toggles);
        QCOMPARE(m_version->isHighlighted(), toggles);
        // Compared as ARGB: an eased colour may come in another colour model than the theme's.
        const QRgb secondary = themeColor(ThemeColor::secondary).rgba();
        if (!toggles) {
            QCOMPARE(m_version->textColor().rgba(), secondary);
            return;
        }
        // The highlight eases into the accent colour; when it ends the text turns secondary
        // again by itself.
        QTRY_VERIFY_WITH_TIMEOUT(colors.contains(themeColor(ThemeColor::accent).rgba()), kWaitMs);
        // The highlight may be over before the colour has finished easing back, so the two are
        // waited for one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(!m_version->isHighlighted(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_version->textColor().rgba(), secondary, kWaitMs);

        // The same gesture again locks, and a gesture while the highlight of the last one still
        // shows counts too: the two come with no event handled between them, so no timer ends
        // that highlight first.
        perform(gesture);
        // Delivers queued calls but no timer events, so the highlight that this gesture starts is
        // still on when the next one comes.
        letViewsRender();
        QCOMPARE(Preferences::stored(PreferenceKeys::betaChannelUnlocked), std::optional(false));
        QCOMPARE(log.count(logLine("info", "SettingsView", "Beta channel locked")), 1);
        QVERIFY(!m_section->isVisibleTo(m_window.get()));
        QVERIFY(m_version->isHighlighted());
        perform(gesture);
        letViewsRender();
        QCOMPARE(Preferences::stored(PreferenceKeys::betaChannelUnlocked), std::optional(true));
        // The capture spans the whole test, so this counts the first unlock as well as the third
        // gesture.
        QCOMPARE(log.count(logLine("info", "SettingsView", "Beta channel unlocked")), 2);
        QVERIFY(m_section->isVisibleTo(m_window.get()));
        QVERIFY(m_version->isHighlighted());
        QTRY_VERIFY_WITH_TIMEOUT(!m_version->isHighlighted(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_version->textColor().rgba(), secondary, kWaitMs);
    }

    void versionTextDescribesTheUnlock() {
        // init() sets version 2.1 and build 2512567, of which the text shows only the final 567.
        QCOMPARE(m_version->text(), QStringLiteral("2.1 (567)"));
        QCOMPARE(m_version->accessibleName(),
                 QStringLiteral("Version 2.1 (567). Hold Alt and click, or press Ctrl+Shift+Alt+B, "
                                "to toggle beta channel access."));
    }
};

KINDREL_TEST_MAIN(UpdateChannelTest)
#include "test_update_channel.moc"
