#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kindrel::test {

// A D-Bus daemon of the test's own, listening on a socket in a temporary directory, so tests
// can play system services without touching the machine's buses.
class PrivateBus {
public:
    // Who may connect: the test's own user, or any user (a desktop of the test's own running
    // as another user, as a compositor must when the test runs as root).
    enum class Access { ownUser, anyUser };

    explicit PrivateBus(Access access = Access::ownUser);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return m_address; }
    // A new connection to this bus, registered under the given connection name.
    QDBusConnection connect(const QString& connectionName);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connectionNames;
};

} // namespace kindrel::test
