/*
 * Runs the unpair steps as one coroutine shared by both entry points, which differ only in how
 * they treat daemon failures. Two process-wide counters record running sequences and their starts
 * and ends, so that other code can tell whether a daemon status may be out of date.
 */
#include "flows/Unpairing.h"

#include "daemon/DaemonClient.h"
#include "foundation/ErrorDescription.h"
#include "foundation/InstallPoint.h"
#include "foundation/Log.h"
#include "pairing/PairingService.h"
#include "platform/PushRegistration.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/PushTokenService.h"
#include "reporting/ScreenTimeService.h"

#include <exception>

namespace kindrel {

namespace {

// Plain integers without locking, so they belong to the main thread. Two overlapping sequences
// take the first to 2 and back to 0, and raise the second by 4.
int g_runningSequences = 0;
int g_generation = 0;

class RunningSequence {
public:
    RunningSequence() {
        ++g_runningSequences;
        ++g_generation;
    }
    ~RunningSequence() {
        --g_runningSequences;
        ++g_generation;
    }
    RunningSequence(const RunningSequence&) = delete;
    RunningSequence& operator=(const RunningSequence&) = delete;
};

enum class DaemonFailures {
    logged,  // logged; a failed disable skips clear-credentials
    ignored, // silent; clear-credentials is sent whatever the disable did
};

void report(DaemonFailures policy, const std::exception_ptr& failure) {
    if (policy == DaemonFailures::logged)
        log::settingsView.error(QStringLiteral("Unpair failed: %1").arg(errorDescription(failure)));
}

QCoro::Task<void> runSequence(DaemonFailures policy) {
    // Lives until the coroutine body ends, by an exception too, so isUnpairing() stays true across
    // every await and until the local pairing is erased.
    const RunningSequence running;
    co_await PushTokenService::shared().deleteToken();
    AppHeartbeatService::shared().stop();
    ScreenTimeService::shared().stopPolling();

    DaemonClient& daemon = DaemonClient::shared();
    // Kept outside the handler because the next step depends on it and co_await is not allowed
    // inside a catch block.
    std::exception_ptr disableFailure;
    try {
        co_await daemon.disable();
    } catch (...) {
        disableFailure = std::current_exception();
        report(policy, disableFailure);
    }
    if (!disableFailure || policy == DaemonFailures::ignored) {
        try {
            co_await daemon.clearDaemonCredentials();
        } catch (...) {
            report(policy, std::current_exception());
        }
    }

    PairingService::shared().clearCredentials();
    InstallPoint<PushRegistration>::instance().unregisterForRemoteNotifications();
}

} // namespace

QCoro::Task<void> unpairDevice() {
    return runSequence(DaemonFailures::logged);
}

QCoro::Task<void> unpairRevokedDevice() {
    return runSequence(DaemonFailures::ignored);
}

bool isUnpairing() {
    return g_runningSequences > 0;
}

int unpairGeneration() {
    return g_generation;
}

} // namespace kindrel
