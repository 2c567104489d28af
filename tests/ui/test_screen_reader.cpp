// The built app as a screen reader meets it: an Xvfb display, the accessibility bus of a desktop
// session (at-spi-bus-launcher on a private session bus) and the simulators behind the app. Each
// window is opened with `kindrel --show` and read over AT-SPI the way Orca reads it.
#include "support/AccessibilityBus.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/PrivateBus.h"
#include "support/ProcessRunner.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

using namespace kindrel::test;

namespace {

const QString kPairDevice = QStringLiteral("Pair Device");

// One control as a screen reader finds it: its role (Qt names an image "graphic"), name, the states
// that say what it does with a key (checked, enabled, focusable) and, for a text field, its text.
struct Control {
    QString role;
    QString name;
    QString states; // "checked enabled focusable", in this order, those it has
    QString text = {};
};

// A window: its role and name, its controls, and the controls Tab visits, in order.
struct Window {
    QString show; // the argument of `kindrel --show`
    QString role;
    QString name;
    QList<Control> controls;
    QStringList tabOrder;
};

} // namespace

Q_DECLARE_METATYPE(Window)

class ScreenReaderTest : public QObject {
    Q_OBJECT
private:
    XvfbDisplay m_x;
    PrivateBus m_session;
    AccessibilityBus m_a11y{m_session};
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    std::unique_ptr<ChildProcess> m_app;
    Accessible m_application;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = m_x.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
        env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("KINDREL_DAEMON_SOCKET"), m_daemon.socketPath());
        env.insert(QStringLiteral("KINDREL_BACKEND_URL"), m_backend.baseUrl());
        env.insert(QStringLiteral("KINDREL_NO_AUTOSTART"), QStringLiteral("1"));
        // Without a tray the menu window shows itself after the app's wait for one; slowed
        // down, that wait outlasts the test, so only the windows the test opens show.
        env.insert(QStringLiteral("KINDREL_TIME_SCALE"), QStringLiteral("10"));
        return env;
    }

    bool isShowing(const Accessible& object) const {
        return m_a11y.has(object, AccessibleState::showing);
    }

    // The shown top-level window of that role and name.
    std::optional<Accessible> window(const QString& role, const QString& name) const {
        for (const Accessible& window : m_a11y.children(m_application))
            if (m_a11y.roleName(window) == role && m_a11y.name(window) == name && isShowing(window))
                return window;
        return std::nullopt;
    }

    QList<Accessible> shownDescendants(const Accessible& window) const {
        QList<Accessible> shown;
        for (const Accessible& object : m_a11y.descendants(window))
            if (isShowing(object))
                shown.append(object);
        return shown;
    }

    QString keyStates(const Accessible& object) const {
        QStringList words;
        const auto states = m_a11y.states(object);
        for (const auto& [state, word] : {std::pair{AccessibleState::checked, "checked"},
                                          {AccessibleState::enabled, "enabled"},
                                          {AccessibleState::focusable, "focusable"}})
            if (states.contains(state))
                words << QLatin1String(word);
        return words.join(QLatin1Char(' '));
    }

    // What the screen reader finds for the control's role and name.
    std::optional<Control> find(const Accessible& window, const Control& wanted) const {
        for (const Accessible& object : shownDescendants(window))
            if (m_a11y.roleName(object) == wanted.role && m_a11y.name(object) == wanted.name)
                return Control{wanted.role, wanted.name, keyStates(object), m_a11y.text(object)};
        return std::nullopt;
    }

    // The name of what a screen reader says has the keyboard focus: the object that last
    // announced it took the focus (the tab bar is named by its current tab).
    QString focusedName() const {
        const std::optional<Accessible> focus = m_a11y.focus();
        return focus ? m_a11y.name(*focus) : QStringLiteral("(nothing)");
    }

    qsizetype focusAnnouncements() const {
        qsizetype count = 0;
        for (const StateChange& change : m_a11y.stateChanges())
            count += change.state == QStringLiteral("focused") && change.value;
        return count;
    }

    // Presses the keys (Tab, Shift+Tab) and waits until the app announces the focus moved.
    bool moveFocus(const QString& keys) const {
        const qsizetype before = focusAnnouncements();
        key(keys);
        return QTest::qWaitFor([&] { return focusAnnouncements() > before; }, kWaitMs);
    }

    // The names of the alerts (Qt names the role "alert message") that announced they started
    // showing, from the state change of that index on.
    QStringList alertsShown(qsizetype from) const {
        QStringList names;
        const QList<StateChange> changes = m_a11y.stateChanges();
        for (qsizetype index = from; index < changes.size(); ++index)
            if (changes[index].state == QStringLiteral("showing") && changes[index].value &&
                m_a11y.roleName(changes[index].source) == QStringLiteral("alert message"))
                names << m_a11y.name(changes[index].source);
        return names;
    }

    // The on-screen rectangle of the shown control of that name.
    QRect extentsOf(const Accessible& window, const QString& name) const {
        for (const Accessible& object : shownDescendants(window))
            if (m_a11y.name(object) == name)
                return m_a11y.extents(object);
        return {};
    }

    void key(const QString& keys) const { m_x.xdotool({QStringLiteral("key"), keys}); }

    void show(const QString& window) {
        const FinishedProcess shown = runToEnd(builtProgram("KINDREL_APP_BINARY"),
                                               {QStringLiteral("--show"), window}, environment());
        QVERIFY2(shown.exitCode == 0, qPrintable(shown.standardError));
    }

    // Everything a screen reader would read in the window, for a failure's message.
    QString describe(const Accessible& window) const {
        QStringList lines;
        for (const Accessible& object : shownDescendants(window))
            lines << QStringLiteral("%1 \"%2\" [%3] %4")
                         .arg(m_a11y.roleName(object), m_a11y.name(object), keyStates(object),
                              m_a11y.text(object));
        return lines.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase() {
        const QString failure = m_x.start(kDesktopScreen);
        if (!failure.isEmpty())
            QSKIP(qPrintable(QStringLiteral("Xvfb cannot start here: %1").arg(failure)));
        QVERIFY2(!m_session.address().isEmpty(), "dbus-daemon (scripts/install-deps) must run");
        const QString a11y = m_a11y.start();
        QVERIFY2(a11y.isEmpty(), qPrintable(a11y));
        // As a screen reader does: the app sends only the events someone listens for.
        m_a11y.listenFor(QStringLiteral("object:state-changed:"));
        QVERIFY(m_daemon.start({QStringLiteral("--transition-delay-ms"), QStringLiteral("50")}));
        QVERIFY(m_backend.start({QStringLiteral("--demo-family")}));
        // Paired to the demo family's parent, whose computer re-pairs without a confirmation.
        const HttpExchange code =
            m_backend.control(QStringLiteral("codes"), {{"member_id", 2}, {"profile_id", 2}});
        QVERIFY(code.status == 200);
        const FinishedProcess pairing =
            runToEnd(builtProgram("KINDREL_DEMO_PAIR"),
                     {QString::fromStdString(code.json().value("code", ""))}, environment());
        QVERIFY2(pairing.exitCode == 0, qPrintable(pairing.standardError));
        m_app = std::make_unique<ChildProcess>(builtProgram("KINDREL_APP_BINARY"), QStringList{},
                                               environment());
        QVERIFY(m_app->isRunning());
        std::optional<Accessible> app;
        QTRY_VERIFY2_WITH_TIMEOUT((app = m_a11y.application(QStringLiteral("Kindrel"))),
                                  qPrintable(m_app->standardError()), kWaitMs);
        m_application = *app;
        // Protection on, as the daemon reports it.
        QTRY_VERIFY_WITH_TIMEOUT(
            runToEnd(builtProgram("KINDREL_APP_BINARY"), {QStringLiteral("--status")},
                     environment())
                .standardOutput.contains(QStringLiteral("\"status\": \"Protected\"")),
            kWaitMs);
    }

    void cleanupTestCase() {
        if (m_app)
            m_app->terminate();
    }

    // Each window as a screen reader finds it: its role and name, every control with its role,
    // name, state and text; Tab visits the controls in the order they are read, top to bottom
    // and left to right on the screen; Escape closes the window.
    void windowsReadAsTheyShow_data() {
        QTest::addColumn<Window>("window");
        const QString button = QStringLiteral("push button");
        QTest::newRow("menu") << Window{
            QStringLiteral("menu"),
            QStringLiteral("dialog"),
            QStringLiteral("Kindrel"),
            {{"graphic", "Kindrel logo", "enabled"},
             {"label", "Kindrel", "enabled"},
             {"label", "Protected", "enabled"},
             {"check box", "Protection", "checked enabled focusable"},
             {button, "Re-pair Device...", "enabled focusable"},
             {button, "Settings...", "enabled focusable"},
             {button, "Quit Kindrel", "enabled focusable"}},
            {"Protection", "Re-pair Device...", "Settings...", "Quit Kindrel"}};
        QTest::newRow("pairing") << Window{
            QStringLiteral("pairing"),
            QStringLiteral("dialog"),
            QStringLiteral("Pair Device"),
            {{"graphic", "Link", "enabled"},
             {"label", "Enter Pairing Code", "enabled"},
             {"text", "Code character 1 of 4", "enabled focusable", ""},
             {"text", "Code character 2 of 4", "enabled focusable", ""},
             {"text", "Code character 3 of 4", "enabled focusable", ""},
             {"text", "Code character 4 of 4", "enabled focusable", ""},
             {button, "Cancel", "enabled focusable"},
             {button, "Continue", "focusable"}},
            {"Code character 1 of 4", "Code character 2 of 4", "Code character 3 of 4",
             "Code character 4 of 4", "Cancel"}};
        QTest::newRow("settings") << Window{
            QStringLiteral("settings"),
            QStringLiteral("frame"),
            QStringLiteral("Kindrel Settings"),
            {{"page tab", "General", "enabled focusable"},
             {"page tab", "Diagnostics", "enabled focusable"},
             {"page tab", "About", "enabled focusable"},
             {"label", "Updates", "enabled"},
             {"radio button", "Auto-update", "checked enabled focusable"},
             {"radio button", "Notify me", "enabled focusable"},
             {button, "Check for updates", "enabled focusable"},
             {"label", "Pairing", "enabled"},
             {"label", "Status", "enabled"},
             {"label", "Status, Paired", "enabled focusable"},
             {"label", "Family, Lindgren", "enabled focusable"},
             {button, "Manage Account", "enabled focusable"},
             {button, "Unpair Device", "enabled focusable"}},
            {"General", "Auto-update", "Check for updates", "Manage Account", "Unpair Device"}};
    }
    void windowsReadAsTheyShow() {
        QFETCH(Window, window);
        const qsizetype focusBefore = focusAnnouncements();
        show(window.show);
        std::optional<Accessible> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = this->window(window.role, window.name)), kWaitMs);
        // The window's first control announces the focus as the window opens.
        QTRY_VERIFY_WITH_TIMEOUT(focusAnnouncements() > focusBefore, kWaitMs);

        for (const Control& control : window.controls) {
            const std::optional<Control> found = find(*shown, control);
            QVERIFY2(found, qPrintable(QStringLiteral("no %1 \"%2\" in\n%3")
                                           .arg(control.role, control.name, describe(*shown))));
            QCOMPARE(found->states, control.states);
            QCOMPARE(found->text, control.text);
        }
        // Images are named; so is every control that takes the focus.
        for (const Accessible& object : shownDescendants(*shown)) {
            const QString role = m_a11y.roleName(object);
            if (role == QStringLiteral("graphic") ||
                (role != QStringLiteral("label") && m_a11y.has(object, AccessibleState::focusable)))
                QVERIFY2(!m_a11y.name(object).isEmpty(), qPrintable(role));
            QVERIFY2(role != QStringLiteral("frame"), qPrintable(describe(*shown)));
        }

        walkTheTabOrder(*shown, window);
        if (QTest::currentTestFailed())
            return;

        key(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!this->window(window.role, window.name), kWaitMs);
    }

    // A code the backend does not know: the error row appears under the code cells, and a screen
    // reader is told an alert started showing (the state change "showing" of an object of role
    // alert, on which Orca presents an alert that appears), named with the error's text.
    void errorRowAnnouncedWhenItAppears() {
        const qsizetype focusBefore = focusAnnouncements();
        show(QStringLiteral("pairing"));
        std::optional<Accessible> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = window(QStringLiteral("dialog"), kPairDevice)), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(focusAnnouncements() > focusBefore, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), QStringLiteral("Code character 1 of 4"), kWaitMs);

        const qsizetype changesBefore = m_a11y.stateChanges().size();
        m_x.xdotool({QStringLiteral("type"), QStringLiteral("WX2Y")});
        key(QStringLiteral("Return"));
        const QStringList invalidCode{QStringLiteral("Invalid code. Please check and try again.")};
        QTRY_VERIFY2_WITH_TIMEOUT(alertsShown(changesBefore) == invalidCode,
                                  qPrintable(describe(*shown)), kWaitMs);

        key(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!window(QStringLiteral("dialog"), kPairDevice), kWaitMs);
    }

private:
    // Tab goes round the window's controls in reading order, top to bottom and left to right on
    // the screen, and Shift+Tab the other way.
    void walkTheTabOrder(const Accessible& shown, const Window& window) {
        for (int press = 0;
             press < 2 * window.tabOrder.size() && focusedName() != window.tabOrder.first();
             ++press)
            QVERIFY2(moveFocus(QStringLiteral("Tab")), qPrintable(focusedName()));
        QCOMPARE(focusedName(), window.tabOrder.first());
        for (qsizetype index = 1; index <= window.tabOrder.size(); ++index) {
            QVERIFY2(moveFocus(QStringLiteral("Tab")), qPrintable(focusedName()));
            QCOMPARE(focusedName(), window.tabOrder[index % window.tabOrder.size()]);
        }
        for (qsizetype index = window.tabOrder.size() - 1; index >= 0; --index) {
            QVERIFY2(moveFocus(QStringLiteral("shift+Tab")), qPrintable(focusedName()));
            QCOMPARE(focusedName(), window.tabOrder[index]);
        }
        for (qsizetype index = 1; index < window.tabOrder.size(); ++index) {
            const QRect before = extentsOf(shown, window.tabOrder[index - 1]);
            const QRect after = extentsOf(shown, window.tabOrder[index]);
            const bool sameLine = before.top() < after.bottom() && after.top() < before.bottom();
            QVERIFY2(sameLine ? before.left() < after.left() : before.top() < after.top(),
                     qPrintable(window.tabOrder[index]));
        }
    }
};

KINDREL_TEST_MAIN(ScreenReaderTest)
#include "test_screen_reader.moc"
