#include "support/PrivateBus.h"

#include <QDir>

namespace kindrel::test {

PrivateBus::PrivateBus()
    : m_dir(QDir::tempPath() + QStringLiteral("/kindrel-bus-XXXXXX")) {
    m_daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
         QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    // The daemon prints its address once it listens.
    while (m_daemon.waitForReadyRead(5000)) {
        if (m_daemon.canReadLine()) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
            break;
        }
    }
}

PrivateBus::~PrivateBus() {
    for (const QString& name : m_connectionNames)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString& connectionName) {
    m_connectionNames.append(connectionName);
    return QDBusConnection::connectToBus(m_address, connectionName);
}

} // namespace kindrel::test
