#pragma once

#include "support/ProcessRunner.h"

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

namespace kindrel::test {

// The screen the end-to-end tests start unless they need another size.
inline constexpr QSize kDesktopScreen(1024, 768);

// A visible X window with its geometry on the screen.
struct XWindow {
    QString id;
    QRect geometry;
};

// An X display of the test's own (Xvfb), for end-to-end tests of the built app on a real
// window system, driven with xdotool like a user's mouse and keyboard.
class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts the server with one screen of that size; the reason when it cannot start.
    QString start(QSize screen);
    // ":N"
    QString name() const { return m_name; }
    QSize screenSize() const { return m_screen; }

    // The environment with DISPLAY set and Qt on its xcb platform.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    FinishedProcess xdotool(const QStringList& arguments) const;
    // The visible windows of that WM_CLASS ("Kindrel" for the app).
    QList<XWindow> visibleWindows(const QString& windowClass) const;

private:
    QProcess m_server;
    QString m_name;
    QSize m_screen;
};

} // namespace kindrel::test
