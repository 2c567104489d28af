// The pairing window on real widgets, opened by the application delegate as the menu window
// opens it, typed into and clicked with QTest, against the daemon and backend simulators run
// as processes.
#include "app/AppDelegate.h"
#include "daemon/DaemonClient.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/AppConfig.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "pairing/PairingViewModel.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"
#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"
#include "support/FakePushRegistration.h"
#include "support/FakeSleepWakeMonitor.h"
#include "support/JsonCompare.h"
#include "support/PairingCodes.h"
#include "support/ScopedInstall.h"
#include "support/StartUnpaired.h"
#include "support/TaskOutcome.h"
#include "support/TestEnvironment.h"
#include "support/VisibleTexts.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/pairing/PairingWindowView.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

using namespace kindrel;
using namespace kindrel::test;
using json = nlohmann::json;

namespace {

// The text expected in the error row after the backend has turned a code down.
const QString kInvalidCode = QStringLiteral("Invalid code. Please check and try again.");

// Finds a cell by its object name, codeCell0 for the first one. The result is null if the window
// has no such child, and the callers use it unchecked, so the index must stay below
// kPairingCodeLength.
QLineEdit* cell(QWidget* window, int index) {
    return window->findChild<QLineEdit*>(QStringLiteral("codeCell%1").arg(index));
}

// One entry per cell in cell order. Empty cells stay in the list as empty strings, so a gap keeps
// its position when lists are compared.
QStringList cellTexts(QWidget* window) {
    QStringList texts;
    for (int i = 0; i < kPairingCodeLength; ++i)
        texts.append(cell(window, i)->text());
    return texts;
}

QPushButton* button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QLatin1String(name));
}

// The object name of the page now in front. It takes the first stacked widget found in the window,
// so a second stack added to the window could change what this returns.
QString pageName(QWidget* window) {
    return window->findChild<QStackedWidget*>()->currentWidget()->objectName();
}

// The shown text of a row or line (error row, protection note, progress line); empty while
// the row is hidden.
QString shownText(QWidget* window, const char* row) {
    // isVisible() is also false when a parent is hidden, so a row on a page that is not in front
    // reads as empty too. A missing row gives the same empty result.
    auto* widget = window->findChild<QWidget*>(QLatin1String(row));
    if (!widget || !widget->isVisible())
        return {};
    // Looks through the labels inside the row and takes the first that has a text, which passes
    // over labels without one.
    const auto labels = widget->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (!label->text().isEmpty())
            return label->text();
    return {};
}

// Presses keys as a user does, each on whatever has the keyboard focus at that moment, with
// the events of each key handled before the next.
void press(const QStringList& keys) {
    // The focus is looked up again for every key because an accepted character moves it: "k", "7"
    // land in the first and second cell without the test naming either.
    for (const QString& name : keys) {
        // Parses names such as "Ctrl+V" or "Shift+D" into key and modifiers. Just the first
        // combination of the sequence is used.
        const QKeyCombination key = QKeySequence(name)[0];
        QWidget* target = QApplication::focusWidget();
        // Inside a helper this macro records the failure and returns from the helper alone; the
        // calling test goes on with its next line.
        QVERIFY2(target, qPrintable(QStringLiteral("nothing has the focus for ") + name));
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
    }
}

// Splits a code into single keys for press(). Letters are lowered on purpose, so the tests that
// compare the cells with the code also check that typing gives capitals; digits stay as they are.
QStringList keysOf(const QString& code) {
    QStringList keys;
    for (const QChar character : code)
        keys.append(QString(character.toLower()));
    return keys;
}

} // namespace

// The two simulators, the fakes and the delegate live for the whole run, while the window belongs
// to a single data row: init() prepares the unpaired start, and cleanup() closes what the row left
// open.
class PairingWindowTest : public QObject {
    Q_OBJECT
private:
    DaemonSimProcess m_daemon;
    BackendSimProcess m_backend;
    FakePushRegistration m_push;
    // Declared after m_push, so it is destroyed before the fake it installs.
    std::unique_ptr<ScopedInstall<PushRegistration>> m_pushOverride;
    FakeSleepWakeMonitor m_sleepWake;
    // Takes the fake monitor by reference in its initializer, so m_sleepWake has to be declared
    // above it.
    AppDelegate m_delegate{m_sleepWake};

    // The body is taken by value, so adding the endpoint does not touch the caller's object. The
    // result is true just for status 200, which lets tests wrap the call in QVERIFY.
    bool script(const char* endpoint, json body) {
        body["endpoint"] = endpoint;
        return m_backend.control("script", body).status == 200;
    }
    // The next call of the endpoint is answered only when the test releases it.
    bool holdNextAnswer(const char* endpoint) { return script(endpoint, {{"hold", true}}); }
    // Sends the held answer once its request has arrived.
    bool releaseHeldAnswer() {
        // The request may still be on its way when the test gets here, so this waits until exactly
        // one answer is held. On a timeout nothing is released and the result is false.
        return QTest::qWaitFor([&] { return m_backend.heldAnswers() == 1; }, kWaitMs) &&
               m_backend.releaseHeldAnswers();
    }
    // No answer from the daemon, or one without a state, gives an empty string, so a caller that
    // polls simply tries again.
    std::string daemonState() {
        const auto answer = m_daemon.control({{"request", "query"}});
        return answer ? answer->value("state", "") : "";
    }

    // The pairing window as the delegate opens it, active, with the first cell focused.
    PairingWindowView* open() {
        // Both waits matter: press() sends keys to the focused widget, and the focus reaches the
        // first cell only once the window is active. If either wait runs out the result is null,
        // which callers check with QVERIFY before using the window.
        m_delegate.showPairingWindow();
        PairingWindowView* window = m_delegate.pairingWindow();
        if (!window || !QTest::qWaitForWindowActive(window))
            return nullptr;
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == cell(window, 0); }))
            return nullptr;
        return window;
    }
    // The open window on the confirmation page of a real preview.
    PairingWindowView* openOnConfirmation(const QString& code) {
        // Needs a code the backend knows, normally from addPairingCode(). With an unknown code the
        // page never changes, and the result is null after kWaitMs.
        PairingWindowView* window = open();
        if (!window)
            return nullptr;
        press(keysOf(code));
        press({QStringLiteral("Return")});
        if (!QTest::qWaitFor([&] { return pageName(window) == "confirmationPage"; }, kWaitMs))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() {
        // A process-wide setting, so it is made before anything starts and is put back to 1 as the
        // last step of cleanupTestCase().
        setTimeScaleForTesting(0.1);
        QVERIFY(m_daemon.start({"--transition-delay-ms", "10"}));
        QVERIFY(m_backend.start({"--demo-family"}));
        // The order counts: the simulators must be running before their addresses can be asked
        // for, and the addresses must be in the environment before the configuration is reloaded
        // and the services are installed.
        qputenv("KINDREL_DAEMON_SOCKET", m_daemon.socketPath().toUtf8());
        qputenv("KINDREL_BACKEND_URL", m_backend.baseUrl().toUtf8());
        AppConfig::reload();
        ServiceCoordinator::install();
        m_pushOverride = std::make_unique<ScopedInstall<PushRegistration>>(m_push);
    }
    void cleanupTestCase() {
        // The periodic services are stopped first, while the simulators they talk to are still
        // running.
        AppHeartbeatService::shared().stop();
        ScreenTimeService::shared().stopPolling();
        // The stopped timers and the closed windows are deleted later: let that happen.
        QTest::qWait(0);
        // Takes the fake out again while m_push still exists.
        m_pushOverride.reset();
        QVERIFY(m_backend.stop());
        QVERIFY(m_daemon.terminate());
        setTimeScaleForTesting(1);
    }

    // Runs before every data row, not once per test function, so each row begins unpaired.
    void init() { QVERIFY(startUnpaired(m_backend)); }
    // Runs after failed rows as well. The window may be gone already when the test closed it;
    // otherwise it is closed here, and the wait keeps the next row from meeting the old one.
    void cleanup() {
        if (auto* window = m_delegate.pairingWindow())
            window->close();
        QTRY_VERIFY(!m_delegate.pairingWindow());
    }

    void opensAsATitledFixedWindowInTheMiddleOfTheScreen() {
        PairingWindowView* window = open();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pair Device"));
        QCOMPARE(window->size(), QSize(400, 380));
        // Equal minimum and maximum sizes are what makes the window fixed.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        const QRect screen = window->screen()->availableGeometry();
        // QRect::center() rounds to whole pixels, so a window placed correctly can still be off by
        // one in either direction.
        QVERIFY2(qAbs(window->geometry().center().x() - screen.center().x()) <= 1 &&
                     qAbs(window->geometry().center().y() - screen.center().y()) <= 1,
                 "not centred on the screen");

        QCOMPARE(pageName(window), QStringLiteral("codeEntryPage"));
        QCOMPARE(QApplication::focusWidget(), cell(window, 0));
        // Nothing is typed yet, so there is nothing to continue with, and neither the error row
        // nor the progress line shows.
        QVERIFY(!button(window, "continueButton")->isEnabled());
        QCOMPARE(shownText(window, "codeErrorRow"), QString());
        QCOMPARE(shownText(window, "validatingProgress"), QString());
    }

    // Pure arithmetic without a window. In the first row x is (1000 - 400) / 2 = 300 and y is 30 +
    // (770 - 380) / 2 = 225.
    void centredPositionKeepsLargeWindowsOnScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // Screen area 0,30 1000x770 below a 30 px top panel.
        QTest::newRow("fits") << QSize(400, 380) << QPoint(300, 225);
        // Plain centring would give y = 30 + (770 - 900) / 2 = -35, above the area and behind the
        // panel. The result stops at the area's top edge, 30, so the title bar stays reachable.
        QTest::newRow("taller than the area") << QSize(400, 900) << QPoint(300, 30);
        // The same for the width: (1000 - 1200) / 2 = -100 is raised to the left edge, 0.
        QTest::newRow("wider than the area") << QSize(1200, 380) << QPoint(0, 225);
    }
    void centredPositionKeepsLargeWindowsOnScreen() {
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        QCOMPARE(centredPosition(size, QRect(0, 30, 1000, 770)), expected);
    }

    // before: keys typed right after opening; click: the cell clicked next (-1: none);
    // keys: typed after the click; clipboard: its text for a paste.
    void typingIntoTheCells_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("click");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("cells");
        // Index of the cell that must have the focus at the end.
        QTest::addColumn<int>("focus");
        const QStringList none;
        QTest::newRow("lower-case letter shows its capital, focus moves on")
            << none << -1 << "" << QStringList{"a"} << QStringList{"A", "", "", ""} << 1;
        QTest::newRow("letter o is refused, focus stays")
            << none << -1 << "" << QStringList{"o"} << QStringList{"", "", "", ""} << 0;
        QTest::newRow("digit one is refused, focus stays")
            << none << -1 << "" << QStringList{"1"} << QStringList{"", "", "", ""} << 0;
        // The first key fills cell 0 and moves the focus to cell 1. The refused one then arrives
        // in an empty cell, so the focus stays at 1.
        QTest::newRow("punctuation is refused, focus stays")
            << QStringList{"k"} << -1 << "" << QStringList{"?"} << QStringList{"K", "", "", ""}
            << 1;
        QTest::newRow("a whole code walks through the cells, the last keeps the focus")
            << none << -1 << "" << QStringList{"k", "7", "x", "2"}
            << QStringList{"K", "7", "X", "2"} << 3;
        // The paste is not spread over the cells: of "wx2y" the first cell keeps the final
        // character as "Y", and the focus moves one cell on, as after a single key.
        QTest::newRow("pasting four characters into the first cell keeps the last")
            << none << 0 << "wx2y" << QStringList{"Ctrl+V"} << QStringList{"Y", "", "", ""} << 1;
        QTest::newRow("clicking a cell moves the keyboard focus there")
            << none << 2 << "" << QStringList{"9"} << QStringList{"", "", "9", ""} << 3;
        // End puts the cursor behind the "A", wherever the click left it, so "c" arrives as the
        // newer character and replaces it.
        QTest::newRow("typing over a filled cell keeps the newest, focus moves on again")
            << QStringList{"a"} << 0 << "" << QStringList{"End", "c"}
            << QStringList{"C", "", "", ""} << 1;
        // Unlike a refused key in an empty cell, this one moves the focus: cell 0 still holds its
        // "A" afterwards, so the focus goes on to cell 1.
        QTest::newRow("a refused character leaves a filled cell as it was, focus moves on")
            << QStringList{"a", "b"} << 0 << "" << QStringList{"End", "0"}
            << QStringList{"A", "B", "", ""} << 1;
        // Backspace removes the "B" from cell 1 and the focus stays there; "A" in cell 0 is
        // untouched.
        QTest::newRow("deleting empties the cell and never steps back")
            << QStringList{"a", "b"} << 1 << "" << QStringList{"End", "Backspace"}
            << QStringList{"A", "", "", ""} << 1;
    }
    void typingIntoTheCells() {
        QFETCH(QStringList, before);
        QFETCH(int, click);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, cells);
        QFETCH(int, focus);
        PairingWindowView* window = open();
        QVERIFY(window);
        // The steps build on each other: the first keys fill cells, the click then picks the cell,
        // and the clipboard has to be filled before Ctrl+V is pressed.
        press(before);
        if (click >= 0)
            QTest::mouseClick(cell(window, click), Qt::LeftButton);
        if (!clipboard.isEmpty())
            QApplication::clipboard()->setText(clipboard);

        press(keys);

        QTRY_COMPARE(cellTexts(window), cells);
        QCOMPARE(QApplication::focusWidget(), cell(window, focus));
        // The view model must hold the same characters as the widgets, since the code that is sent
        // does not have to come from the widgets.
        for (int i = 0; i < kPairingCodeLength; ++i)
            QCOMPARE(window->viewModel()->characters()[i], cells[i]);
        // The button's state is derived from the expected cells: a single empty entry means
        // disabled. An empty string equals QString(), so contains() finds the "" entries of the
        // table.
        QCOMPARE(button(window, "continueButton")->isEnabled(), !cells.contains(QString()));
    }

    // code: typed into the cells ("" stands for a code the backend knows).
    void keysOnTheCodePage_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("page"); // "" when the window closed
        QTest::addColumn<int>("previews");
        QTest::newRow("Return with four cells continues") << ""
                                                          << "Return"
                                                          << "confirmationPage" << 1;
        QTest::newRow("keypad Enter continues too") << ""
                                                    << "Enter"
                                                    << "confirmationPage" << 1;
        QTest::newRow("Return with three cells does nothing") << "AB7"
                                                              << "Return"
                                                              << "codeEntryPage" << 0;
        QTest::newRow("Escape closes the window") << "AB7"
                                                  << "Escape"
                                                  << "" << 0;
    }
    void keysOnTheCodePage() {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QFETCH(QString, page);
        QFETCH(int, previews);
        PairingWindowView* window = open();
        QVERIFY(window);
        // A known code is made here and not in the data function, because that function runs
        // before init() has prepared the backend for the row.
        press(keysOf(code.isEmpty() ? addPairingCode(m_backend) : code));

        QTest::keyClick(QApplication::focusWidget(), QKeySequence(key)[0].key());

        // Once the window has closed there is no page to read, so an empty page name checks that
        // the delegate has let go of it.
        if (page.isEmpty()) {
            QTRY_VERIFY(!m_delegate.pairingWindow());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(pageName(window), page, kWaitMs);
            QTest::qWait(200); // a stray preview would have been sent by now
        }
        // Checks the other direction as well: one preview for Return and Enter, none for an
        // incomplete code or for Escape.
        QCOMPARE(static_cast<int>(m_backend.endpointRequests("preview").size()), previews);
    }

    // Holding the answer keeps the request running for as long as the test looks at the progress
    // line; without it "Validating..." could be gone before the first check.
    void previewRunsThenFailsWithTheErrorUnderTheCells() {
        PairingWindowView* window = open();
        QVERIFY(window);
        QVERIFY(holdNextAnswer("preview"));
        press({"w", "x", "2", "y"});

        QTest::mouseClick(button(window, "continueButton"), Qt::LeftButton);

        QTRY_COMPARE(shownText(window, "validatingProgress"), QStringLiteral("Validating..."));
        QVERIFY(!button(window, "continueButton")->isEnabled());
        QVERIFY(releaseHeldAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(shownText(window, "codeErrorRow"), kInvalidCode, kWaitMs);
        QCOMPARE(shownText(window, "validatingProgress"), QString());
        QCOMPARE(pageName(window), QStringLiteral("codeEntryPage"));
        // A failed check leaves the typed code in place and the button enabled, so the user can
        // correct one character or simply try again.
        QCOMPARE(cellTexts(window), (QStringList{"W", "X", "2", "Y"}));
        QVERIFY(button(window, "continueButton")->isEnabled());
        // Between the cells and the buttons.
        auto* row = window->findChild<QWidget*>(QStringLiteral("codeErrorRow"));
        // Positions are mapped to the window because the row, the cells and the button may have
        // different parents, whose own coordinates cannot be compared.
        const int rowTop = row->mapTo(window, QPoint(0, 0)).y();
        QVERIFY(rowTop > cell(window, 0)->mapTo(window, QPoint(0, cell(window, 0)->height())).y());
        QVERIFY(rowTop + row->height() <=
                button(window, "continueButton")->mapTo(window, QPoint(0, 0)).y());
    }

    // back: how the user leaves the confirmation page.
    void backToTheCodePageKeepsTheCode_data() {
        QTest::addColumn<QString>("back");
        QTest::newRow("Back button") << "click";
        QTest::newRow("Escape") << "Escape";
    }
    void backToTheCodePageKeepsTheCode() {
        QFETCH(QString, back);
        const QString code = addPairingCode(m_backend);
        PairingWindowView* window = openOnConfirmation(code);
        QVERIFY(window);
        QCOMPARE(window->findChild<QLabel*>("memberNameLabel")->text(),
                 QStringLiteral("Noah Berg"));
        // Puts an error on the confirmation page through the view model, so that the later check
        // of the code page can show that going back drops it.
        window->viewModel()->setError(QStringLiteral("Pairing failed earlier"));
        QTRY_COMPARE(shownText(window, "confirmationErrorRow"),
                     QStringLiteral("Pairing failed earlier"));

        if (back == "click")
            QTest::mouseClick(button(window, "backButton"), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

        QTRY_COMPARE(pageName(window), QStringLiteral("codeEntryPage"));
        // The cells joined in order must give the code exactly as the backend issued it, although
        // it was typed in lower case.
        QCOMPARE(cellTexts(window).join(QString()), code);
        // The check is over: the cells take input again.
        for (int index = 0; index < kPairingCodeLength; ++index)
            QVERIFY(!cell(window, index)->isReadOnly());
        QTRY_COMPARE(QApplication::focusWidget(), cell(window, 3)); // where the typing ended
        QCOMPARE(shownText(window, "codeErrorRow"), QString());
        QVERIFY(window->isVisible());
        QVERIFY(button(window, "continueButton")->isEnabled());
    }

    void deviceNameEnablesConnect_data() {
        QTest::addColumn<QStringList>("keys"); // typed into the emptied field
        QTest::addColumn<bool>("enabled");
        QTest::newRow("cleared") << QStringList{} << false;
        QTest::newRow("spaces only") << QStringList{"Space", "Space"} << true;
        QTest::newRow("a name") << QStringList{"Shift+D", "e", "n"} << true;
    }
    void deviceNameEnablesConnect() {
        QFETCH(QStringList, keys);
        QFETCH(bool, enabled);
        PairingWindowView* window = openOnConfirmation(addPairingCode(m_backend));
        QVERIFY(window);
        auto* field = window->findChild<QLineEdit*>("deviceNameField");
        // The field opens with the view model's device name, and that name is not empty, since
        // "Connect" is enabled without any typing.
        QCOMPARE(field->text(), window->viewModel()->deviceName());
        QVERIFY(button(window, "connectButton")->isEnabled());
        // press() types into whatever has the focus, so the field has to be clicked first.
        QTest::mouseClick(field, Qt::LeftButton);

        press({"Ctrl+A", "Backspace"});
        press(keys);

        QTRY_COMPARE(button(window, "connectButton")->isEnabled(), enabled);
        // Holds for the spaces too: they reach the view model untrimmed.
        QCOMPARE(window->viewModel()->deviceName(), field->text());
        // Return presses "Connect" only when it is enabled.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            pageName(window),
            enabled ? QStringLiteral("successPage") : QStringLiteral("confirmationPage"), kWaitMs);
        // Gives a stray request time to arrive, so the count below catches both a pairing from a
        // disabled button and a second one from an enabled button.
        QTest::qWait(200);
        QCOMPARE(static_cast<int>(m_backend.endpointRequests("pair").size()), enabled ? 1 : 0);
    }

    void wholePairingFromTheCodePageToSuccess() {
        const QString code = addPairingCode(m_backend);
        PairingWindowView* window = open();
        QVERIFY(window);
        press(keysOf(code)); // typed in lower case
        // Everything each page says, read off the screen.
        QCOMPARE(visibleTexts(window),
                 (QStringList{"Cancel", "Continue", "Enter Pairing Code",
                              "Enter the 4-character code from your family admin's app"}));
        press({QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(pageName(window), QStringLiteral("confirmationPage"), kWaitMs);
        QCOMPARE(visibleTexts(window), (QStringList{"Back", "Confirm Pairing", "Connect",
                                                    "Device Name", "Member", "Noah Berg"}));
        // Set up before Return starts the pairing, so that the "Pairing..." state lasts until the
        // answer is released.
        QVERIFY(holdNextAnswer("pair"));

        press({QStringLiteral("Return")});

        QTRY_COMPARE(shownText(window, "pairingProgress"), QStringLiteral("Pairing..."));
        QVERIFY(!button(window, "connectButton")->isEnabled());
        // While the pairing runs the user can neither start it again nor go back to change the
        // code.
        QVERIFY(!button(window, "backButton")->isEnabled());
        QVERIFY(releaseHeldAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(pageName(window), QStringLiteral("successPage"), kWaitMs);
        // The labels are looked up below the success page, so a label with the same name on
        // another page cannot be picked up instead.
        auto* page = window->findChild<QWidget*>("successPage");
        QCOMPARE(page->findChild<QLabel*>("pageTitle")->text(),
                 QStringLiteral("Pairing Successful"));
        QCOMPARE(page->findChild<QLabel*>("pageCaption")->text(),
                 QStringLiteral("Device paired to Noah Berg"));
        QTRY_COMPARE(shownText(window, "protectionNoteRow"),
                     QStringLiteral("Activating protection..."));
        QCOMPARE(visibleTexts(window),
                 (QStringList{"Activating protection...", "Device paired to Noah Berg", "Done",
                              "Pairing Successful"}));
        QVERIFY(PairingService::shared().isPaired());
        // The daemon changes its state on its own time, after the page has already changed, so the
        // state is polled.
        QTRY_COMPARE_WITH_TIMEOUT(daemonState(), "enabled", kWaitMs);
        // The log entry holds the request body as a string of JSON, which is why it is parsed a
        // second time. Index 0 relies on the preview being the first request logged in this test.
        const json preview =
            json::parse(m_backend.control("log").json()[0]["body"].get<std::string>());
        QCOMPARE_JSON(preview["code"], code.toStdString());

        press({QStringLiteral("Return")}); // "Done"

        QTRY_VERIFY(!m_delegate.pairingWindow());
    }

    void successWithoutProtectionNoteShowsNoInfoRow() {
        PairingWindowView* window = open();
        QVERIFY(window);
        // Jumps to the success page through the view model, without a pairing, so no protection
        // note has been set.
        window->viewModel()->setStep(PairingStep::success(QStringLiteral("profile")));

        QTRY_COMPARE(pageName(window), QStringLiteral("successPage"));
        QCOMPARE(shownText(window, "protectionNoteRow"), QString());
        // An empty text alone would also come from a visible row with empty labels, so the row
        // itself is checked too.
        QVERIFY(!window->findChild<QWidget*>("protectionNoteRow")->isVisible());
        // No Escape on this page: only "Done" closes it.
        QTest::keyClick(window, Qt::Key_Escape);
        // A close caused by Escape could come with a delay; the short wait gives it the chance to
        // show.
        QTest::qWait(50);
        QVERIFY(m_delegate.pairingWindow());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!m_delegate.pairingWindow());
    }

    // How the window is closed: the window's own close button or "Cancel".
    void closingForgetsTheWindow_data() {
        QTest::addColumn<bool>("cancelButton");
        QTest::newRow("close button") << false;
        QTest::newRow("Cancel") << true;
    }
    void closingForgetsTheWindow() {
        QFETCH(bool, cancelButton);
        PairingWindowView* first = open();
        QVERIFY(first);
        press({"a", "b"});
        // A weak pointer, so the test itself does not keep the view model alive and the later
        // expiry check means something.
        const std::weak_ptr<PairingViewModel> firstModel = first->viewModel();
        m_delegate.showPairingWindow();
        QCOMPARE(m_delegate.pairingWindow(), first); // brought forward, not a second one
        QCOMPARE(cellTexts(first), (QStringList{"A", "B", "", ""}));
        // Becomes null when the window object is deleted. The delegate has to forget the window at
        // once, while the deletion may follow from the event loop, so just the second check waits.
        const QPointer<PairingWindowView> watched = first;

        if (cancelButton)
            QTest::mouseClick(button(first, "cancelButton"), Qt::LeftButton);
        else
            first->close();

        QVERIFY(!m_delegate.pairingWindow());
        QTRY_VERIFY(!watched);
        // No request is running here, so nothing else may hold the view model once the window is
        // gone.
        QVERIFY(firstModel.expired());
        PairingWindowView* second = open();
        QVERIFY(second);
        QCOMPARE(cellTexts(second), (QStringList{"", "", "", ""}));
        QCOMPARE(pageName(second), QStringLiteral("codeEntryPage"));
        // The new window has its own view model, which starts at the first cell instead of where
        // the old one ended.
        QCOMPARE(second->viewModel()->focusedIndex(), std::optional<int>(0));
    }

    // While the code is checked the cells take no input, typed or handed to the view model:
    // the member the confirmation names is the one of the code on screen, and "Connect"
    // pairs that same code.
    void cellsAreReadOnlyWhileTheCodeIsChecked() {
        const QString code = addPairingCode(m_backend);
        PairingWindowView* window = open();
        QVERIFY(window);
        // Keeps the preview unanswered while the test tries to change the cells; the answer is
        // released after the last attempt.
        QVERIFY(holdNextAnswer("preview"));
        press(keysOf(code));
        press({QStringLiteral("Return")});
        QTRY_COMPARE(shownText(window, "validatingProgress"), QStringLiteral("Validating..."));
        QStringList codeCells;
        for (const QChar character : code)
            codeCells.append(QString(character));

        for (int index = 0; index < kPairingCodeLength; ++index)
            QVERIFY(cell(window, index)->isReadOnly());
        // The keys go straight to the last cell, wherever the focus is now, so it is the cell
        // itself that has to refuse both deleting and typing.
        QTest::keyClick(cell(window, 3), Qt::Key_Backspace);
        QTest::keyClick(cell(window, 3), Qt::Key_Z);
        // Goes past the widget: the view model must refuse as well, and it answers with the
        // character the cell already holds.
        QCOMPARE(window->viewModel()->enterCellText(2, QStringLiteral("Z")).character,
                 codeCells[2]);
        QCOMPARE(cellTexts(window), codeCells);

        QVERIFY(releaseHeldAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(pageName(window), QStringLiteral("confirmationPage"), kWaitMs);
        QTest::mouseClick(button(window, "connectButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pageName(window), QStringLiteral("successPage"), kWaitMs);
        const QList<json> pairs = m_backend.endpointRequests("pair");
        QCOMPARE(pairs.size(), 1);
        // The code in the pairing request must be the one that was previewed, with no trace of the
        // attempted "Z".
        QCOMPARE_JSON(json::parse(pairs[0]["body"].get<std::string>())["code"], code.toStdString());
    }

    // The pairing window closed while "Pairing..." shows and opened again shows that same
    // pairing running, then its outcome: no second pairing starts beside it.
    void reopenedWindowShowsTheRunningPairing() {
        PairingWindowView* first = openOnConfirmation(addPairingCode(m_backend));
        QVERIFY(first);
        // Held strongly for the whole test. That also keeps its address in use, so the third
        // window's view model cannot compare equal by landing in the same memory.
        const std::shared_ptr<PairingViewModel> running = first->viewModel();
        QVERIFY(holdNextAnswer("pair"));
        QTest::mouseClick(button(first, "connectButton"), Qt::LeftButton);
        QTRY_COMPARE(shownText(first, "pairingProgress"), QStringLiteral("Pairing..."));
        first->close();
        QTRY_VERIFY(!m_delegate.pairingWindow());

        // open() cannot be used here: it waits for the focus in the first code cell, and this
        // window comes up on the confirmation page.
        m_delegate.showPairingWindow();
        PairingWindowView* second = m_delegate.pairingWindow();
        QVERIFY(second);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QVERIFY(second->viewModel() == running);
        QCOMPARE(pageName(second), QStringLiteral("confirmationPage"));
        QCOMPARE(shownText(second, "pairingProgress"), QStringLiteral("Pairing..."));
        QVERIFY(!button(second, "connectButton")->isEnabled());

        QVERIFY(releaseHeldAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(pageName(second), QStringLiteral("successPage"), kWaitMs);
        // Counted after the outcome is shown: reopening must attach to the running request and not
        // send another.
        QCOMPARE(m_backend.endpointRequests("pair").size(), 1);
        QVERIFY(PairingService::shared().isPaired());
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        // Once it is over, the next window starts afresh.
        second->close();
        QTRY_VERIFY(!m_delegate.pairingWindow());
        PairingWindowView* third = open();
        QVERIFY(third);
        // The finished view model is still alive through the test's own pointer, yet the delegate
        // must not hand it out again.
        QVERIFY(third->viewModel() != running);
        QCOMPARE(pageName(third), QStringLiteral("codeEntryPage"));
    }

    void closedWindowFinishesItsPairingInTheBackground() {
        PairingWindowView* window = openOnConfirmation(addPairingCode(m_backend));
        QVERIFY(window);
        // Weak, so that after the window has closed just the running pairing can keep the view
        // model alive.
        const std::weak_ptr<PairingViewModel> model = window->viewModel();
        QVERIFY(holdNextAnswer("pair"));
        QTest::mouseClick(button(window, "connectButton"), Qt::LeftButton);
        // The pairing must really be running before the window closes; otherwise nothing would be
        // left to finish in the background.
        QTRY_VERIFY(window->viewModel()->isLoading());

        window->close();

        QTRY_VERIFY(!m_delegate.pairingWindow());
        QVERIFY(!model.expired()); // the running pairing holds it
        QVERIFY(releaseHeldAnswer());
        // The view model lives exactly as long as it is needed: still there while the answer is
        // held, gone once the pairing is over.
        QTRY_VERIFY_WITH_TIMEOUT(model.expired(), kWaitMs);
        QVERIFY(PairingService::shared().isPaired());
        QVERIFY(!DaemonClient::shared().isPairingInProgress());
        // Pairing without a window must still start the follow-up work, such as the heartbeat,
        // which cleanupTestCase() stops again.
        QVERIFY(AppHeartbeatService::shared().isRunning());
    }
};

KINDREL_TEST_MAIN(PairingWindowTest)
#include "test_pairing_window.moc"
