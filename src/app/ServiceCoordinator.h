#pragma once

#include "daemon/DaemonClientHooks.h"
#include "pairing/PairingHooks.h"

#include <QObject>

namespace kindrel {

// The reactions that join two services, kept above all of them: what the daemon link's status
// application does to the pairing and the reporting services, which services start once the
// daemon has spoken, and what a pairing does to the reporting and the push token. Each service
// calls in at a fixed point of its own sequence, so the order of steps stays the service's.
class ServiceCoordinator final : public QObject, public DaemonClientHooks, public PairingHooks {
    Q_OBJECT
public:
    static ServiceCoordinator& shared();

    // Installs the one coordinator into the daemon client (the process-wide one unless given)
    // and the pairing service.
    static void install(DaemonClient& daemon);
    static void install();

    // DaemonClientHooks
    bool isAppPaired() const override;
    void reconcilePairing(DaemonClient& daemon, const DaemonStatus& status) override;
    void startDeferredServices() override;

    // PairingHooks
    void willReplaceCredentials() override;
    QCoro::Task<void> didPair() override;
    void didFailPairing() override;

private:
    ServiceCoordinator() = default;

    void startReporting();
    void reconfigureLostDaemon(DaemonClient& daemon);
};

} // namespace kindrel
