/*
 * Redirects the process to a temporary directory through environment variables, which are set
 * before AppConfig reloads, and registers the object for current(). resetStores() then clears
 * preferences and data between cases.
 */
#include "support/TestEnvironment.h"

#include "foundation/AppConfig.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kindrel::test {

namespace {
TestEnvironment* g_current = nullptr;
}

TestEnvironment::TestEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/kindrel-test-XXXXXX")) {
    Q_ASSERT(m_dir.isValid());
    const QByteArray root = m_dir.path().toUtf8();
    for (const char* sub : {"home", "config", "data", "runtime"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    qputenv("KINDREL_DAEMON_SOCKET", root + "/runtime/daemon.sock");
    // Keeps a platform chosen by the caller and otherwise needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AppConfig::reload();
    g_current = this;
}

TestEnvironment& TestEnvironment::current() {
    // A TestEnvironment must have been constructed first.
    Q_ASSERT(g_current);
    return *g_current;
}

void resetStores() {
    Preferences::clear();
    // GenericDataLocation follows XDG_DATA_HOME, so a TestEnvironment must exist first for this to
    // delete the temporary data/Kindrel instead of the user's own.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Kindrel"))
        .removeRecursively();
}

} // namespace kindrel::test
