#pragma once

#include "daemon/DaemonProtocol.h"
#include "daemon/DaemonState.h"
#include "foundation/Log.h"

#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kindrel {

// The daemon link's decisions as pure functions: each takes the state shown now and one input
// (a status record, an event, a change of the connection, a step of a protection transition,
// a command's outcome) and returns the next state with what the link has to do about it. They
// read no clock, store and socket; DaemonClient gathers what they need and carries out what
// they return.
namespace DaemonStateSteps {

struct LogLine {
    LogLevel level = LogLevel::Info;
    QString text; // in the "DaemonClient" category

    bool operator==(const LogLine&) const = default;
};

// A write of the stored member type ("memberType"): the value, or its removal when none.
struct MemberTypeWrite {
    std::optional<QString> value;

    bool operator==(const MemberTypeWrite&) const = default;
};

// What the link does besides showing the next state. The log lines are written and the
// preferences changed before the state is published; the status query starts and the
// revocation is posted after it.
struct Effects {
    QList<LogLine> logs;
    std::optional<MemberTypeWrite> memberTypeWrite;
    // The transition in flight is over: its id is forgotten and its safety time-out stops.
    bool finishesTransition = false;
    // A status query shows what the daemon really does; nothing waits for it.
    bool refreshesStatus = false;
    // isUpToDate clears once its display time has passed (each event starts its own wait).
    bool startsUpToDateReset = false;
    // The cached daemon state is removed from the preferences.
    bool clearsCache = false;
    // The notification "deviceRevoked" is posted.
    bool postsDeviceRevoked = false;

    bool operator==(const Effects&) const = default;
};

struct Step {
    DaemonState state;
    Effects effects;
};

// A status record: every field it carries or leaves out, and the status text of its state.
// isAppPaired decides the text of an unconfigured daemon.
Step status(const DaemonState& state, const DaemonStatus& record, bool isAppPaired);

// What an event is judged against besides the state.
struct EventContext {
    std::optional<std::uint64_t> activeTransitionId;
    // Read only for the events that need them (needsPairingFacts).
    bool isAppPaired = false;
    std::optional<QString> storedConfigCode; // the "configCode" credential
};
// Whether the event is judged against the pairing the application holds.
bool needsPairingFacts(const QString& event);
// The line each event is logged with first, before anything is read to judge it.
LogLine dispatchLine(const DaemonEvent& record);
// One event from the subscription, after its dispatch line; the record names an event.
Step event(const DaemonState& state, const DaemonEvent& record, const EventContext& context);
// The display time of "update_up_to_date" has passed.
Step upToDateDisplayEnded(const DaemonState& state);

// The connection.
Step subscribed(const DaemonState& state);
Step subscriptionFailed(const DaemonState& state);
Step disconnected(const DaemonState& state);
Step statusQueryFailed(const DaemonState& state, const QString& error);
// The wait before the next reconnect attempt after one of `current`: doubled, up to 30 s.
std::chrono::seconds nextReconnectDelay(std::chrono::seconds current);

// Protection transitions. statusText is "Enabling..." or "Disabling...".
Step transitionRequested(const DaemonState& state, const QString& statusText);
// The daemon refused the command, or the exchange failed: the transition never began, and the
// text shown before comes back unless something has replaced statusText meanwhile.
Step transitionRefused(const DaemonState& state, const QString& statusText,
                       const QString& previousStatus);
Step safetyTimedOut(const DaemonState& state);

// Command outcomes.
Step configured(const DaemonState& state, const QString& profileName,
                const std::optional<QString>& memberType);
// The daemon has forgotten the pairing: everything it had published about it goes too. The
// update channel and a transition in flight stay as they are.
Step credentialsCleared(const DaemonState& state);

} // namespace DaemonStateSteps

} // namespace kindrel
