#pragma once

#include <qcoro/qcorotask.h>

namespace kindrel {

// What the application does around a pairing on its other services: the reporting that runs
// while paired and the push token. The pairing knows nothing of them; the application's
// coordinator installs the one implementation (PairingService::setHooks); the defaults here
// stand in until then: nothing happens around a pairing.
class PairingHooks {
public:
    virtual ~PairingHooks() = default;

    // Before the pair request: nothing may report under credentials about to be replaced.
    virtual void willReplaceCredentials() {}
    // After the pairing is stored and the daemon configured: the push token goes to the new
    // device and reporting resumes. Never throws.
    virtual QCoro::Task<void> didPair() { co_return; }
    // After a failed attempt: reporting resumes when a pairing is left.
    virtual void didFailPairing() {}
};

} // namespace kindrel
