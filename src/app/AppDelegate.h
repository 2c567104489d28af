#pragma once

#include <QObject>

namespace kindrel {

// Turns the application's life events into service calls: the launch sequence, quitting, and
// (as they land) push, sleep, wake and revocation. Lives for the whole process.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate() = default;

    // Set by the launch sequence; null until then.
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Closing a window never ends the program: it lives in the tray.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
};

} // namespace kindrel
