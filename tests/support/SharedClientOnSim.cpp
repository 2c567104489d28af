/*
 * Connects the process-wide DaemonClient to a simulator and lets tests check both directions.
 * Changes go in through the simulator's control requests, and sync() then brings client and views
 * up to date; commands are read back from the simulator's log. start() has to come first, before
 * anything else creates the shared client.
 */
#include "support/SharedClientOnSim.h"

#include "daemon/DaemonClient.h"
#include "foundation/AppConfig.h"
#include "support/TaskOutcome.h"
#include "support/TestTimeouts.h"

#include <QCoreApplication>
#include <QTest>

namespace kindrel::test {

bool SharedClientOnSim::start(const QStringList& extraArguments) {
    if (!sim.start(extraArguments))
        return false;
    // The variable must be set and reloaded before shared() is called, since the check below fails
    // for a client made with another path.
    qputenv("KINDREL_DAEMON_SOCKET", sim.socketPath().toUtf8());
    AppConfig::reload();
    DaemonClient& client = DaemonClient::shared();
    if (client.socketPath() != sim.socketPath())
        return false; // the shared client was made before the simulator ran
    client.connect();
    return QTest::qWaitFor([&] { return client.connection().hasReceivedFirstStatus(); }, kWaitMs);
}

bool SharedClientOnSim::control(const nlohmann::json& request) {
    return sim.controlOk(request);
}

bool SharedClientOnSim::setFields(const nlohmann::json& fields) {
    // When the simulator refuses the fields, sync() is skipped and the result is false.
    return sim.setFields(fields) && sync();
}

// A one-shot status query carries the simulator's current fields; the client applies it before
// the query ends. The views' renders queued by what it changed run before this returns.
bool SharedClientOnSim::sync() {
    const auto outcome = finishTask(DaemonClient::shared().refreshStatus());
    const bool done = outcome->done && !outcome->error;
    // Delivers the queued calls now, without waiting for the event loop to come round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return done;
}

void SharedClientOnSim::forgetReceived() {
    // Only a position is kept: after 5 logged lines, received() starts at the sixth.
    m_forgotten = sim.loggedLines().size();
}

QList<nlohmann::json> SharedClientOnSim::received() const {
    QList<nlohmann::json> commands;
    for (const QByteArray& line : sim.loggedLines().mid(m_forgotten)) {
        // With exceptions off, a malformed line yields a discarded value, which is no object and
        // is skipped.
        const auto command = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (command.is_object() && !command.contains("subscribe"))
            commands.append(command);
    }
    return commands;
}

QList<nlohmann::json> SharedClientOnSim::received(const char* command) const {
    QList<nlohmann::json> matching;
    for (const nlohmann::json& line : received())
        if (line.value("command", "") == command)
            matching.append(line);
    return matching;
}

QStringList SharedClientOnSim::receivedNames() const {
    QStringList names;
    for (const nlohmann::json& line : received())
        names.append(QString::fromStdString(line.value("command", "")));
    return names;
}

} // namespace kindrel::test
