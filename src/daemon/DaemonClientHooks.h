#pragma once

#include "daemon/DaemonProtocol.h"

namespace kindrel {

class DaemonClient;

// What the application does at fixed points of the daemon link. The daemon client knows
// nothing of the pairing or of the reporting services; the application's coordinator installs
// the one implementation (DaemonClient::setHooks). The defaults here stand in until then: the
// app counts as unpaired and nothing else happens at these points.
class DaemonClientHooks {
public:
    virtual ~DaemonClientHooks() = default;

    // Whether the application holds a pairing: decides the status text of an unconfigured
    // daemon and whether a "device_revoked" event concerns this computer.
    virtual bool isAppPaired() const { return false; }
    // Runs inside applyStatus once the record's fields are assigned and before the status
    // text: brings the application's pairing and the daemon's configuration together.
    virtual void reconcilePairing(DaemonClient&, const DaemonStatus&) {}
    // The services that wait for the daemon's first status (or the fallback); called once.
    virtual void startDeferredServices() {}
};

} // namespace kindrel
