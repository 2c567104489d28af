#pragma once

#include "support/BackendSimProcess.h"
#include "support/DaemonSimProcess.h"

#include <QDir>
#include <QString>

#include <functional>

class QWidget;

namespace kindrel::screenshots {

// What every window's pictures share: the daemon and backend simulators the services are
// wired to, a private home for the preferences and credentials, and the folder the pictures
// go to. Each window has one function below that drives its states and saves a picture of
// each.
class Shots {
public:
    explicit Shots(const QDir& output);
    ~Shots();

    // Starts the simulators and points the services at them; false (with a message on stderr)
    // when that fails.
    bool start();

    test::DaemonSimProcess& daemon() { return m_daemon; }
    test::BackendSimProcess& backend() { return m_backend; }
    // The demo family's device: the backend simulator knows it as paired.
    static constexpr qint64 kDeviceId = 1001;
    static QString deviceToken();

    // Forgets the pairing and the stored member details, and puts the daemon back into its
    // unconfigured state without updates or conditions.
    bool resetState();
    // Stores a pairing of this computer with the demo family's device.
    void storePairing(const std::optional<QString>& memberType);

    // Runs the event loop until the condition holds (true) or a few seconds have passed.
    bool waitFor(const std::function<bool()>& condition);

    // Saves `<name>-light.png` and `<name>-dark.png` of the window, rendered in a light and a
    // dark palette, at the resolution of the screen (scripts/screenshots runs the tool at scale 1
    // and at scale 2).
    void save(QWidget* window, const QString& name);
    // Names of the pictures saved so far, and of those that failed.
    const QStringList& saved() const { return m_saved; }
    const QStringList& failed() const { return m_failed; }
    void fail(const QString& what);

private:
    QDir m_output;
    test::DaemonSimProcess m_daemon;
    test::BackendSimProcess m_backend;
    QStringList m_saved;
    QStringList m_failed;
};

// One per window.
void shootMenuWindow(Shots& shots);
void shootPairingWindow(Shots& shots);
void shootSettingsWindow(Shots& shots);
// The update sections on their own, in states the settings window pictures do not show.
void shootUpdatesSections(Shots& shots);

} // namespace kindrel::screenshots
