// The windows the delegate owns: the pairing window, one at a time, forgotten when it closes;
// the settings window, made once, kept after closing and shown again as it was.
#include "app/AppDelegate.h"

#include "ui/kit/WindowPlacement.h"
#include "ui/pairing/PairingWindowView.h"
#include "ui/settings/SettingsWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kindrel {

namespace {

// Titled and closable only: no minimise or maximise button; the fixed size rules out resizing.
constexpr Qt::WindowFlags kSecondaryWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Centred on the screen the user is working on (where the pointer is).
void centreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->setGeometry(
            QRect(centredPosition(window->size(), screen->availableGeometry()), window->size()));
}

// In front of every other window, with the keyboard focus, even when another application
// is in front.
void bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

AppDelegate::AppDelegate(SleepWakeMonitor& sleepWake)
    : m_sleepWake(sleepWake) {}

AppDelegate::~AppDelegate() {
    delete m_pairingWindow;
    delete m_settingsWindow;
}

void AppDelegate::showPairingWindow() {
    if (!m_pairingWindow) {
        // Holds the delegate weakly: a dismissal after the delegate is gone does nothing.
        auto* window = new PairingWindowView([delegate = QPointer<AppDelegate>(this)] {
            if (delegate && delegate->m_pairingWindow)
                delegate->m_pairingWindow->close();
        });
        window->setWindowFlags(kSecondaryWindowFlags);
        window->setWindowTitle(QStringLiteral("Pair Device"));
        connect(window, &PairingWindowView::closing, this,
                [this, window] { windowWillClose(window); });
        centreOnScreen(window);
        m_pairingWindow = window;
    }
    bringForward(m_pairingWindow);
}

PairingWindowView* AppDelegate::pairingWindow() const {
    return m_pairingWindow;
}

void AppDelegate::showSettingsWindow() {
    if (!m_settingsWindow) {
        auto* window = new SettingsWindow;
        connect(window, &SettingsWindow::closing, this,
                [this, window] { windowWillClose(window); });
        centreOnScreen(window);
        m_settingsWindow = window;
    }
    bringForward(m_settingsWindow);
}

SettingsWindow* AppDelegate::settingsWindow() const {
    return m_settingsWindow;
}

void AppDelegate::windowWillClose(QWidget* window) {
    if (!window)
        return;
    if (window == m_pairingWindow) {
        m_pairingWindow = nullptr;
        // Deleted later: the close may come from a click on one of the window's own buttons.
        window->deleteLater();
    }
    // The closing window still shows while it is told it closes.
    const auto staysOpen = [window](QWidget* other) {
        return other && other != window && other->isVisible();
    };
    if (!staysOpen(m_pairingWindow) && !staysOpen(m_settingsWindow))
        emit allWindowsClosed();
}

} // namespace kindrel
