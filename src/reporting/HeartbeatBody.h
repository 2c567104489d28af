#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace kindrel {

// What the daemon probe and the daemon link said when a beat or goodbye was built.
struct DaemonObservation {
    bool probeConnected = false;
    bool isEnabled = false;          // DaemonClient's, read only when the probe connected
    bool isManuallyDisabled = false; // likewise
};

// The facts every heartbeat body carries besides the daemon's.
struct HeartbeatFacts {
    qint64 timestamp = 0; // whole seconds since 1970-01-01 00:00 UTC
    QString osVersion;    // three numbers joined by "."
    QString appVersion;   // "unknown" when the app carries none
};

// The periodic beat: eight keys.
nlohmann::json beatBody(const DaemonObservation& daemon, const HeartbeatFacts& facts);
// The goodbye before sleep: nine keys, the pings false and the reason given.
nlohmann::json goodbyeBody(const DaemonObservation& daemon, const HeartbeatFacts& facts,
                           const QString& reason);

// The facts as they are now: the clock, the running OS and the app's version.
HeartbeatFacts currentHeartbeatFacts();

} // namespace kindrel
