// The three windows used from the keyboard alone, on real widgets against both simulators: Tab
// and Shift+Tab reach every control in the order they are read, Space and Return act, Escape
// closes, and the control holding the focus shows it.
#include "app/AppDelegate.h"
#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/AlertPresenter.h"
#include "platform/PushRegistration.h"
#include "platform/SavePanel.h"
#include "platform/UrlOpener.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakePushRegistration.h"
#include "support/FakeSavePanel.h"
#include "support/FakeSleepWakeMonitor.h"
#include "support/PairEverywhere.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScopedInstall.h"
#include "support/StartSimulators.h"
#include "support/TestEnvironment.h"
#include "ui/kit/WindowHost.h"
#include "ui/menu/MenuWindow.h"
#include "ui/pairing/PairingWindowView.h"
#include "ui/settings/SettingsWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

using namespace kindrel;
using namespace kindrel::test;

namespace {

// The most Tab presses it may take to reach a control; a window has fewer stops.
constexpr int kMostStops = 30;
const QString kTabBar = QStringLiteral("qt_tabwidget_tabbar");

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(nothing)");
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Presses Tab until the named control has the focus; false when it is not among the stops.
bool tabTo(const QString& name) {
    for (int stop = 0; stop < kMostStops && focusName() != name; ++stop)
        press(Qt::Key_Tab);
    return focusName() == name;
}

// Whether `a` comes before `b` as the eye reads: a higher line, or the same line further left.
bool readsBefore(const QWidget* a, const QWidget* b) {
    const QRect first(a->mapToGlobal(QPoint(0, 0)), a->size());
    const QRect second(b->mapToGlobal(QPoint(0, 0)), b->size());
    const bool sameLine = first.top() < second.bottom() && second.top() < first.bottom();
    return sameLine ? first.left() < second.left() : first.top() < second.top();
}

// The controls of the window that Tab can reach: shown, enabled, taking focus by Tab, not
// handing it to another (a tab widget to its tab bar); of a group of radio buttons the checked
// one (Qt takes the others out of the Tab order once one of them has had the focus).
QSet<QString> tabStops(QWidget* window) {
    QSet<QString> names;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button && button->isCheckable() && (button->autoExclusive() || button->group()) &&
            !button->isChecked())
            continue;
        names.insert(widget->objectName());
    }
    return names;
}

// How many pixels two pictures of the same widget differ in.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

class KeyboardOnlyTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    FakePushRegistration m_push;
    FakeAlertPresenter m_alerts;
    FakeSavePanel m_savePanel;
    RecordingUrlOpener m_browser;
    std::unique_ptr<ScopedInstall<PushRegistration>> m_pushOverride;
    std::unique_ptr<ScopedInstall<AlertPresenter>> m_alertOverride;
    std::unique_ptr<ScopedInstall<SavePanel>> m_savePanelOverride;
    std::unique_ptr<ScopedInstall<UrlOpener>> m_browserOverride;
    FakeSleepWakeMonitor m_sleepWake;
    AppDelegate m_delegate{m_sleepWake};
    std::unique_ptr<MenuWindow> m_menu;

    // Opens the window ("menu", "pairing" or "settings", then the settings tab's name) the way
    // the app does, active and ready for keys.
    QWidget* open(const QString& which) {
        QWidget* window = nullptr;
        if (which == QStringLiteral("menu")) {
            m_menu = std::make_unique<MenuWindow>();
            m_menu->popUpNear(QPoint(500, 30));
            window = m_menu.get();
        } else if (which == QStringLiteral("pairing")) {
            m_delegate.showPairingWindow();
            window = m_delegate.pairingWindow();
        } else {
            m_delegate.showSettingsWindow();
            SettingsWindow* settings = m_delegate.settingsWindow();
            window = settings;
            const QStringList tabs{QStringLiteral("General"), QStringLiteral("Diagnostics"),
                                   QStringLiteral("About")};
            settings->tabs()->setCurrentIndex(
                std::max<qsizetype>(0, tabs.indexOf(which.section(QLatin1Char(' '), 1))));
        }
        if (!window || !QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() {
        setTimeScaleForTesting(0.05);
        QVERIFY(startSimulators(m_daemon, 20, m_backend, kMiasPairing.deviceId,
                                kMiasPairing.deviceToken));
        m_pushOverride = std::make_unique<ScopedInstall<PushRegistration>>(m_push);
        m_alertOverride = std::make_unique<ScopedInstall<AlertPresenter>>(m_alerts);
        m_savePanelOverride = std::make_unique<ScopedInstall<SavePanel>>(m_savePanel);
        m_browserOverride = std::make_unique<ScopedInstall<UrlOpener>>(m_browser);
        ServiceCoordinator::install();
        WindowHost::setShared(&m_delegate);
        LogCapture log;
        DaemonClient::shared().connect();
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QStringLiteral("info DaemonClient: Connected to daemon")), kWaitMs);
        QVERIFY(pairEverywhere(m_daemon, kMiasPairing));
    }

    void cleanup() {
        m_menu.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        QCoreApplication::processEvents();
    }

    // Tab goes round every control of the window once, in reading order; Shift+Tab goes back
    // the same way.
    void tabVisitsEveryControlInReadingOrder_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("menu") << QStringLiteral("menu")
                              << QStringList{"protectionSwitch", "repairButton", "settingsButton",
                                             "quitButton"};
        QTest::newRow("pairing") << QStringLiteral("pairing")
                                 << QStringList{"codeCell0", "codeCell1", "codeCell2", "codeCell3",
                                                "cancelButton"};
        QTest::newRow("settings General")
            << QStringLiteral("settings General")
            << QStringList{kTabBar, "automaticInstallOption", "checkForUpdatesButton",
                           "manageAccountLink", "unpairButton"};
        QTest::newRow("settings Diagnostics")
            << QStringLiteral("settings Diagnostics")
            << QStringList{kTabBar, "refreshStatusButton", "exportDiagnosticsButton",
                           "resetButton"};
        QTest::newRow("settings About")
            << QStringLiteral("settings About")
            << QStringList{kTabBar, "websiteLink", "supportLink", "privacyLink"};
    }
    void tabVisitsEveryControlInReadingOrder() {
        QFETCH(QString, window);
        QFETCH(QStringList, stops);
        QWidget* shown = open(window);
        QVERIFY(shown);
        QCOMPARE(tabStops(shown), QSet<QString>(stops.begin(), stops.end()));

        QVERIFY2(tabTo(stops.first()), qPrintable(focusName()));
        QStringList forward{focusName()};
        for (int stop = 1; stop <= stops.size(); ++stop) {
            press(Qt::Key_Tab);
            forward << focusName();
        }
        QCOMPARE(forward, stops + QStringList{stops.first()});
        // The tab bar heads the settings window; the page under it may be scrolled, so only
        // the controls of the page are compared with each other.
        for (int index = stops.first() == kTabBar ? 2 : 1; index < stops.size(); ++index) {
            const auto* before = shown->findChild<QWidget*>(stops[index - 1]);
            const auto* after = shown->findChild<QWidget*>(stops[index]);
            QVERIFY2(readsBefore(before, after),
                     qPrintable(stops[index - 1] + QStringLiteral(" / ") + stops[index]));
        }

        QStringList backward{focusName()};
        for (int stop = 1; stop <= stops.size(); ++stop) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            backward << focusName();
        }
        QStringList reversed(stops.rbegin(), stops.rend());
        reversed.prepend(stops.first());
        QCOMPARE(backward, reversed);
    }

    // A control reached by Tab acts on Space and on Return, as when clicked.
    void spaceAndReturnPressTheFocusedControl_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        for (const auto& [window, control] : {std::pair{"menu", "protectionSwitch"},
                                              {"menu", "settingsButton"},
                                              {"settings General", "checkForUpdatesButton"},
                                              {"settings General", "manageAccountLink"},
                                              {"settings About", "websiteLink"}})
            for (const auto& [key, name] : {std::pair{Qt::Key_Space, "Space"},
                                            {Qt::Key_Return, "Return"},
                                            {Qt::Key_Enter, "Enter"}})
                QTest::addRow("%s %s %s", window, control, name)
                    << QString::fromLatin1(window) << QString::fromLatin1(control) << int(key);
    }
    void spaceAndReturnPressTheFocusedControl() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, key);
        QWidget* shown = open(window);
        QVERIFY(shown);
        auto* button = shown->findChild<QAbstractButton*>(control);
        // A check for updates started by the row before may still be running.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kWaitMs);
        QVERIFY2(tabTo(control), qPrintable(focusName()));
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        press(Qt::Key(key));
        QTRY_COMPARE_WITH_TIMEOUT(clicks.size(), 1, kWaitMs);
    }

    // Escape closes each window; on the pairing window's code page it is "Cancel".
    void escapeCloses_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("menu") << QStringLiteral("menu");
        QTest::newRow("pairing") << QStringLiteral("pairing");
        QTest::newRow("settings") << QStringLiteral("settings General");
    }
    void escapeCloses() {
        QFETCH(QString, window);
        QPointer<QWidget> shown = open(window);
        QVERIFY(shown);
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!shown || !shown->isVisible(), kWaitMs);
    }

    // The control that holds the focus looks different from when it does not: the custom
    // controls draw their focus themselves.
    void focusIsDrawn_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        for (const auto& [window, control] : {std::pair{"menu", "protectionSwitch"},
                                              {"menu", "repairButton"},
                                              {"menu", "settingsButton"},
                                              {"menu", "quitButton"},
                                              {"pairing", "codeCell0"},
                                              {"pairing", "continueButton"},
                                              {"settings General", "manageAccountLink"},
                                              {"settings About", "websiteLink"}})
            QTest::addRow("%s %s", window, control)
                << QString::fromLatin1(window) << QString::fromLatin1(control);
    }
    void focusIsDrawn() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QWidget* shown = open(window);
        QVERIFY(shown);
        if (window == QStringLiteral("pairing")) {
            // "Continue" takes the focus once the code is complete.
            for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D})
                press(key);
        }
        auto* widget = shown->findChild<QWidget*>(control);
        QVERIFY2(tabTo(control), qPrintable(focusName()));
        const QImage focused = widget->grab().toImage();
        press(Qt::Key_Tab);
        QVERIFY(!widget->hasFocus());
        const QImage unfocused = widget->grab().toImage();
        QVERIFY2(differingPixels(focused, unfocused) >= 10,
                 qPrintable(QString::number(differingPixels(focused, unfocused))));
    }
};

KINDREL_TEST_MAIN(KeyboardOnlyTest)
#include "test_keyboard_only.moc"
