#pragma once

class QObject;

namespace kindrel {

// The answer to "deviceRevoked": the computer is unpaired on every side (the daemon's
// failures ignored), then the user is told in a warning alert ("Device Removed"). A
// revocation that finds the computer unpaired already is stale and only logged. From the
// call on, before the daemon's next status can arrive, the daemon is not handed the revoked
// credentials again, until the app's own pairing is gone. The rest runs as a task of
// `context`, started once the current handler has returned.
void answerRevocation(QObject* context);

} // namespace kindrel
