#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kindrel {

// Registration with the platform's push service. Outcomes arrive as signals on the main
// thread, never from inside the call that asked for them: a token, or a failure with its
// description; payloads of incoming pushes arrive whenever the service delivers one.
class PushRegistration : public QObject {
    Q_OBJECT
public:
    // Whether the platform has a push service to register with at all. Without one, asking
    // to register only fails with a description of that fact.
    virtual bool hasPushTransport() const { return true; }
    virtual void registerForRemoteNotifications() = 0;
    virtual void unregisterForRemoteNotifications() = 0;

signals:
    void didRegister(QByteArray tokenBytes);
    void didFailToRegister(QString errorDescription);
    void didReceive(QVariantMap payload);

protected:
    explicit PushRegistration(QObject* parent = nullptr)
        : QObject(parent) {}
};

} // namespace kindrel
