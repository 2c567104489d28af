/*
 * Runs a dbus-daemon as a child process on a socket in a temporary directory and hands out
 * connections to it. The constructor chooses between the stock session setup and a written
 * configuration, then blocks until the daemon prints its address, which later connections use. The
 * destructor closes those connections by name before it stops the daemon.
 */
#include "support/PrivateBus.h"

#include "support/TestTimeouts.h"

#include <QDir>
#include <QFile>

namespace kindrel::test {

namespace {

// A session bus on which every user may connect, own names and talk to everyone.
constexpr char kAnyUserConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus(Access access)
    : m_dir(QDir::tempPath() + QStringLiteral("/kindrel-bus-XXXXXX")) {
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    // Without forking, the daemon stays the process that QProcess started, so the destructor can
    // stop it and its output can be read here.
    QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--print-address")};
    if (access == Access::anyUser) {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        // On a failed write the daemon is never started and the address stays empty.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QString::fromLatin1(kAnyUserConfig).arg(socket).toUtf8()) < 0)
            return;
        // Closing flushes the configuration to disk before the daemon reads it.
        file.close();
        // Others reach the socket through the directory.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther |
                                                QFile::ExeOther);
        arguments << QStringLiteral("--config-file=") + config;
    } else {
        arguments << QStringLiteral("--session") << QStringLiteral("--address=unix:path=") + socket;
    }
    m_daemon.start(QStringLiteral("dbus-daemon"), arguments);
    // The daemon prints its address once it listens.
    while (m_daemon.waitForReadyRead(kWaitMs)) {
        // Output may arrive in pieces, so a partial line waits for more. The loop also ends, with
        // no address, when the daemon exits or stays silent for kWaitMs.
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
    m_daemon.waitForFinished(kWaitMs);
}

QDBusConnection PrivateBus::connect(const QString& connectionName) {
    m_connectionNames.append(connectionName);
    return QDBusConnection::connectToBus(m_address, connectionName);
}

} // namespace kindrel::test
