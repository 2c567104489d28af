#pragma once

#include "platform/PushRegistration.h"

namespace kindrel::test {

// A push service the test plays: it counts (un)registrations and delivers a token, a
// failure or a payload when told to.
class FakePushRegistration final : public PushRegistration {
    Q_OBJECT
public:
    // A platform without a push service: registering is not even asked for.
    void setHasPushTransport(bool has) { m_hasPushTransport = has; }
    bool hasPushTransport() const override { return m_hasPushTransport; }

    int registerCount() const { return m_registerCount; }
    int unregisterCount() const { return m_unregisterCount; }

    void registerForRemoteNotifications() override { ++m_registerCount; }
    void unregisterForRemoteNotifications() override { ++m_unregisterCount; }

    void deliverToken(const QByteArray& tokenBytes) { emit didRegister(tokenBytes); }
    void failRegistration(const QString& errorDescription) {
        emit didFailToRegister(errorDescription);
    }
    void deliverPayload(const QVariantMap& payload) { emit didReceive(payload); }

private:
    bool m_hasPushTransport = true;
    int m_registerCount = 0;
    int m_unregisterCount = 0;
};

} // namespace kindrel::test
