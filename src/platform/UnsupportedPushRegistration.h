#pragma once

#include "platform/PushRegistration.h"

namespace kindrel {

// Linux desktops have no push service: every registration fails, on the next turn of the
// event loop, with kUnsupportedDescription; unregistering has nothing to undo.
class UnsupportedPushRegistration final : public PushRegistration {
    Q_OBJECT
public:
    static const QString kUnsupportedDescription;

    using PushRegistration::PushRegistration;

    bool hasPushTransport() const override { return false; }
    void registerForRemoteNotifications() override;
    void unregisterForRemoteNotifications() override {}
};

} // namespace kindrel
