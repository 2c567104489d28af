// The settings window the delegate owns: made once, kept after closing and shown again as it
// was.
#include "app/AppDelegate.h"

#include "ui/WindowPlacement.h"
#include "ui/settings/SettingsWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kindrel {

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    delete m_settingsWindow;
}

void AppDelegate::showSettingsWindow() {
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow;
        // Centred on the screen the user is working on (where the pointer is).
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            m_settingsWindow->move(
                centredPosition(m_settingsWindow->size(), screen->availableGeometry()));
    }
    // In front of every other window, with the keyboard focus, even when another application
    // is in front.
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

SettingsWindow* AppDelegate::settingsWindow() const {
    return m_settingsWindow;
}

} // namespace kindrel
