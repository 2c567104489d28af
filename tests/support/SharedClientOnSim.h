#pragma once

#include "support/DaemonSimProcess.h"

#include <QList>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace kindrel::test {

// The app's shared DaemonClient subscribed to a daemon simulator, for views that read the
// client's published state and send their commands through it.
class SharedClientOnSim {
public:
    DaemonSimProcess sim;

    // Starts the simulator with the extra options, points the configuration at it (before the
    // shared client's first use) and waits until the client has its first status.
    bool start(const QStringList& extraArguments = {});
    // One control request; true when the simulator answered "ok".
    bool control(const nlohmann::json& request);
    // Merges the fields into the simulator's status and waits until the views show them.
    bool setFields(const nlohmann::json& fields);
    // Waits until the client has applied the simulator's current status and the views have
    // rendered it.
    bool sync();
    // From now on the received commands leave out what came before.
    void forgetReceived();
    // The one-shot commands the simulator has received (subscriptions left out), in order.
    QList<nlohmann::json> received() const;
    // Those with this name.
    QList<nlohmann::json> received(const char* command) const;
    // The names of those commands, in order.
    QStringList receivedNames() const;

private:
    qsizetype m_forgotten = 0;
};

} // namespace kindrel::test
