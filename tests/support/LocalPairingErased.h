#pragma once

#include "support/FakePushRegistration.h"

namespace kindrel::test {

// What every unpair sequence leaves on this computer, whatever the daemon and the backend did:
// no stored credentials, no push token, and push notifications unregistered once more since
// the count was taken. Records a test failure otherwise.
void verifyLocalPairingErased(const FakePushRegistration& push, int unregistersBefore);

} // namespace kindrel::test
