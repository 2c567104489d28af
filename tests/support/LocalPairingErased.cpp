/*
 * Checks the shared stores and the fake push registration after an unpair; the first failing check
 * returns from this function only, so the calling test goes on.
 */
#include "support/LocalPairingErased.h"

#include "credentials/CredentialStore.h"
#include "reporting/PushTokenService.h"

#include <QTest>

namespace kindrel::test {

void verifyLocalPairingErased(const FakePushRegistration& push, int unregistersBefore) {
    QVERIFY(!CredentialStore::shared().load(CredentialKey::deviceToken));
    QVERIFY(!CredentialStore::shared().load(CredentialKey::configCode));
    QVERIFY(!PushTokenService::shared().localToken());
    // Exactly one more: after a count of 2, only 3 passes.
    QCOMPARE(push.unregisterCount(), unregistersBefore + 1);
}

} // namespace kindrel::test
