/*
 * Requests a pairing code from the backend simulator through its control call, tied to the fixed
 * member and profile.
 */
#include "support/PairingCodes.h"

namespace kindrel::test {

QString addPairingCode(BackendSimProcess& backend, bool used) {
    const HttpExchange answer =
        backend.control(QStringLiteral("codes"),
                        {{"used", used}, {"member", kCodeMember}, {"profile", kCodeProfile}});
    return answer.status == 200 ? QString::fromStdString(answer.json()["code"]) : QString();
}

} // namespace kindrel::test
