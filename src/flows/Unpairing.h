#pragma once

#include <qcoro/qcorotask.h>

namespace kindrel {

// Unpairing this computer on every side, in this order: the backend forgets the push token,
// the heartbeat and screen-time polling stop, the daemon switches protection off and forgets
// its credentials, the local pairing is erased (and the unpaired state published), and push
// notifications are unregistered. The local steps run whatever the daemon answered, so the
// computer always ends up unpaired on the app's side. Main thread; never throws. Sequences
// started together interleave at their awaits and each runs every step.

// "Unpair Device" and "Reset All Settings": a daemon command that fails is logged as
// "Unpair failed: <description>" (SettingsView); after a failed disable the daemon is not
// asked to clear its credentials.
QCoro::Task<void> unpairDevice();

// The answer to a revocation: the daemon's failures are ignored and it is asked to clear its
// credentials whatever the disable did.
QCoro::Task<void> unpairRevokedDevice();

// True while an unpair sequence runs. A daemon that reports itself unconfigured meanwhile has
// just dropped the pairing being erased: it must not be handed that pairing again.
bool isUnpairing();

// Counts every start and every end of an unpair sequence in this process. Non-zero once one
// has started: from then on a status that was already on its way may tell of a pairing the
// daemon has forgotten since. A status asked for while no sequence runs and answered with the
// count unchanged tells of the daemon after every unpair so far.
int unpairGeneration();

} // namespace kindrel
