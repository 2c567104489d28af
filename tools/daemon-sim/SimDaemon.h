#pragma once

#include "DaemonServer.h"
#include "SimState.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kindrel::sim {

// The simulated daemon's behaviour: answers the commands, runs protection transitions and the
// update lifecycle as timed sequences of events, and pushes a status record to every
// subscriber after each change.
class SimDaemon : public QObject {
    Q_OBJECT
public:
    SimDaemon(const SimOptions& options, ReceivedLineLog& log, QObject* parent = nullptr);

    DaemonServer& server() { return m_server; }
    SimState& state() { return m_state; }

    json handleCommand(const json& command);

    void pushStatus() { m_server.broadcast(m_state.statusRecord()); }
    // An event record with the given name plus the given keys, sent to every subscriber.
    void sendEvent(const std::string& name, json keys = json::object());

    // Starts or ends a condition ("tamper", "captive_portal", "tailscale") with its event and
    // a status. Returns false for an unknown condition.
    bool setCondition(const std::string& condition, bool active);
    // The device was removed from the family: the daemon drops its pairing.
    void revokeDevice();
    // The family changed the member type; null removes it.
    void changeMemberType(const json& memberType);
    // Answer of "get_stable_device_id": the id, or a failure when error is not empty.
    void setStableIdAnswer(const std::string& id, const std::string& error);
    // Finishes an update check: the offered update, or up to date, as event and status.
    void reportUpdateCheck();
    // The simulator's current state, for tests.
    json describe() const;

private:
    using Handler = json (SimDaemon::*)(const json& command);

    json status(const json& command);
    json stableDeviceId(const json& command);
    json enable(const json& command);
    json disable(const json& command);
    json configure(const json& command);
    json clearCredentials(const json& command);
    json flushDns(const json& command);
    json checkUpdate(const json& command);
    json installUpdate(const json& command);
    json setAutoInstall(const json& command);
    json setUpdateChannel(const json& command);

    // Starts a protection transition and answers with its id; the events follow later.
    json startTransition(bool enable);
    void finishTransition(bool enable, std::uint64_t id);
    // Runs each step one transition delay after the previous one.
    void runSteps(std::vector<std::function<void()>> steps);

    SimState m_state;
    DaemonServer m_server;
    std::chrono::milliseconds m_stepDelay;
    // Steps of transitions and update checks still to run (reported by the "query" request).
    int m_stepsPending = 0;
    std::string m_stableId;
    std::string m_stableIdError;
};

} // namespace kindrel::sim
