#pragma once

#include "support/DaemonSimProcess.h"

#include <QString>

namespace kindrel::test {

// A member's pairing, as the daemon simulator and this computer's stores both hold it.
struct SimulatedPairing {
    QString configCode;
    QString profileName;
    QString memberType;
    QString deviceToken;
    qint64 deviceId = 0;
};

// The pairing the end-to-end tests give this computer unless they need another: Mia's child
// profile on device 1001.
inline const SimulatedPairing kMiasPairing{QStringLiteral("mia7f3c2"), QStringLiteral("Mia"),
                                           QStringLiteral("child"), QString(64, QLatin1Char('b')),
                                           1001};

// Pairs this computer on every side, once no transition started earlier is still running: the
// daemon simulator reports the pairing with protection on, the credentials are stored and read,
// and the shared daemon client has taken the daemon's status. The daemon goes first, and the
// services do not configure the daemon again meanwhile: with their reactions installed, a
// computer paired alone would hand its credentials to the daemon when a late status of an
// earlier case arrives. False when the simulator refuses or the client does not see the
// pairing in time.
bool pairEverywhere(DaemonSimProcess& daemon, const SimulatedPairing& pairing);

} // namespace kindrel::test
