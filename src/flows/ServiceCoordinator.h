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

    // Until it is released (or destroyed), a daemon that reports itself unconfigured is not
    // handed the app's credentials again. The revocation holds one until the app's own
    // pairing is gone; holds may overlap (two revocations at once) and are independent of a
    // pairing's hold.
    class ReconfigurationHold {
    public:
        ReconfigurationHold();
        ~ReconfigurationHold() { release(); }
        ReconfigurationHold(const ReconfigurationHold&) = delete;
        ReconfigurationHold& operator=(const ReconfigurationHold&) = delete;
        void release();

    private:
        bool m_isHeld = true;
    };

private:
    ServiceCoordinator() = default;

    void startReporting();
    void adoptDaemonPairing(const QString& profileName);
    void adoptDaemonPairingOnceConfirmed(DaemonClient& daemon);
    void reconfigureLostDaemon(DaemonClient& daemon);

    int m_reconfigurationHolds = 0;
    bool m_isConfirmingDaemonPairing = false;
    bool m_isConfirmationWanted = false;
};

} // namespace kindrel
