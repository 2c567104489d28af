/*
 * Builds the JSON of beats and goodbyes from one common part, to which each adds its own ping
 * results and flags. The builders use only their arguments; the clock and the app's details are
 * read in currentHeartbeatFacts().
 */
#include "reporting/HeartbeatBody.h"

#include "platform/AppInfo.h"
#include "platform/OsVersion.h"

#include <QDateTime>

namespace kindrel {

namespace {

// The keys a beat and a goodbye share; the pings are the caller's.
nlohmann::json commonBody(const DaemonObservation& daemon, const HeartbeatFacts& facts) {
    return {
        {"source", "app"},
        {"vpn_connected", daemon.probeConnected && daemon.isEnabled},
        {"timestamp", facts.timestamp},
        {"os_version", facts.osVersion.toStdString()},
        {"app_version", facts.appVersion.toStdString()},
    };
}

} // namespace

nlohmann::json beatBody(const DaemonObservation& daemon, const HeartbeatFacts& facts) {
    nlohmann::json body = commonBody(daemon, facts);
    body["internal_ping_success"] = daemon.probeConnected;
    body["public_ping_success"] = true;
    // Both conditions are needed: a failed probe gives false even if the flag is set.
    body["manually_disabled"] = daemon.probeConnected && daemon.isManuallyDisabled;
    return body;
}

nlohmann::json goodbyeBody(const DaemonObservation& daemon, const HeartbeatFacts& facts,
                           const QString& reason) {
    nlohmann::json body = commonBody(daemon, facts);
    // These three are fixed whatever the probe found; in a goodbye the daemon's state shows only
    // in vpn_connected.
    body["internal_ping_success"] = false;
    body["public_ping_success"] = false;
    body["manually_disabled"] = false;
    body["service_disabled_reason"] = reason.toStdString();
    return body;
}

// Callers ask for this after the probe has finished, so the timestamp is when the body is built.
HeartbeatFacts currentHeartbeatFacts() {
    const AppInfoValues& info = AppInfo::current();
    // Three numbers, whatever form the version is held in.
    return HeartbeatFacts{QDateTime::currentSecsSinceEpoch(), threeNumberVersion(info.osVersion),
                          info.version.value_or(QStringLiteral("unknown"))};
}

} // namespace kindrel
