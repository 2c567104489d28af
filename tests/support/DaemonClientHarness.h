#pragma once

#include "daemon/DaemonClient.h"
#include "foundation/LogCapture.h"
#include "support/ScriptedDaemon.h"
#include "support/TaskOutcome.h"
#include "support/TestTimeouts.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

namespace kindrel::test {

// A scripted daemon on the test's socket path, a fresh DaemonClient and the captured log.
// Created in a test's init() and destroyed in cleanup(), so every case starts from clean stores
// (and a PairingService that has read them).
class DaemonClientHarness {
public:
    DaemonClientHarness();
    ~DaemonClientHarness();

    ScriptedDaemon daemon;
    LogCapture log;
    std::unique_ptr<DaemonClient> client;

    // Makes a fresh client (construction reads the cached state and the stores again).
    DaemonClient& makeClient();
    // Connects the client to the listening daemon and waits until it is subscribed.
    bool connectClient();
    // Pushes the records to the subscriber and waits until the client has handled them all.
    bool push(const QList<nlohmann::json>& records);
    bool push(const nlohmann::json& record) { return push(QList<nlohmann::json>{record}); }
    // Waits until the client has handled everything pushed so far.
    bool settle();
    // Waits until the already started task has finished.
    template <typename T> static bool finish(const std::shared_ptr<TaskOutcome<T>>& outcome) {
        return QTest::qWaitFor([&] { return outcome->done; }, kWaitMs);
    }
    // Waits until the daemon has received this many one-shot commands.
    bool awaitCommands(int count);

    // Formats a captured log line of the daemon link.
    static QString info(const QString& message);
    static QString error(const QString& message);

private:
    int m_barriers = 0;
};

// Stores a complete pairing (both credentials and a device id) and lets PairingService read it,
// as at the next start-up.
void storePairing(const QString& configCode, const QString& deviceToken, qint64 deviceId);

} // namespace kindrel::test
