#pragma once

#include "support/TestTimeouts.h"

#include <QByteArrayList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QLocalSocket;

namespace kindrel::test {

// Runs the built kindrel-daemon-sim (path in KINDREL_DAEMON_SIM) on sockets and a log file in
// a temporary directory, and talks to it: control requests, one-shot exchanges, the log.
// Helpers return nullopt on time-out instead of asserting, so tests decide what to check.
class DaemonSimProcess {
public:
    DaemonSimProcess();
    ~DaemonSimProcess();
    DaemonSimProcess(const DaemonSimProcess&) = delete;
    DaemonSimProcess& operator=(const DaemonSimProcess&) = delete;

    // Starts the simulator with its paths plus the extra options; true once it printed "ready".
    bool start(const QStringList& extraArguments = {});
    // SIGTERM, then waits for the exit; true when it exited normally with code 0.
    bool terminate();
    // SIGKILL (a daemon that crashes), then waits for the end.
    void kill();

    QString socketPath() const { return m_dir.filePath(QStringLiteral("daemon.sock")); }
    QString controlPath() const { return m_dir.filePath(QStringLiteral("control.sock")); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("received.log")); }

    // One control request and its reply.
    std::optional<nlohmann::json> control(const nlohmann::json& request);
    // One control request; true when the simulator answered "ok".
    bool controlOk(const nlohmann::json& request);
    // Merges the fields into the status the simulator reports (null removes one).
    bool setFields(const nlohmann::json& fields);
    // Waits until no step of a transition or update check is still to run, so that nothing
    // started earlier changes the simulator's state afterwards; false when it never settles.
    bool waitUntilSettled();
    // Sends the value as one line to every subscriber.
    bool inject(const nlohmann::json& line);
    // Back to an unconfigured daemon without pairing, conditions or update, that has told its
    // subscribers it is up to date.
    bool resetStatus();
    // Sends one line (a line feed is appended) on a fresh connection and returns everything
    // the simulator wrote until it closed the connection.
    std::optional<QByteArray> exchange(const QByteArray& line);
    // The lines the simulator has recorded so far.
    QByteArrayList loggedLines() const;
    // The "command" values of the recorded commands, oldest first; subscriptions left out.
    QByteArrayList commandNames() const;
    // The same without the status queries, which only read: what the daemon was told to do.
    QByteArrayList commandNamesButStatus() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Connects a socket to the path; nullptr when that does not succeed in time.
std::unique_ptr<QLocalSocket> connectLocal(const QString& path);
// The next complete line from the socket without its line feed, waiting for it to arrive.
std::optional<QByteArray> nextLine(QLocalSocket& socket, int timeoutMs = kWaitMs);
// The next line as JSON; nullopt on time-out or when it is not JSON.
std::optional<nlohmann::json> nextJson(QLocalSocket& socket, int timeoutMs = kWaitMs);

} // namespace kindrel::test
