/*
 * Runs a headless sway whose configuration, sockets and screenshots live in one temporary
 * directory. start() must come first: it makes the runtime directories, writes the configuration,
 * launches the process and polls until sway answers over IPC. After that, setBar() rewrites the
 * configuration and reloads it, windows() parses the tree that swaymsg prints, and screenshot()
 * runs grim. Both tools get their environment from clientEnvironment(), as a client under test
 * would.
 */
#include "support/SwaySession.h"

#include "support/PrivateBus.h"
#include "support/TestTimeouts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace kindrel::test {

namespace {

QString configPath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("sway.conf"));
}

// Walks sway's tree depth first and takes a node with a "pid" as a window; outputs, workspaces and
// plain containers have none. The floating flag is passed down, so a window tiled inside a
// floating container still counts as floating.
void collectWindows(const QJsonObject& node, bool isFloating, QList<SwayWindow>& windows) {
    if (node.contains(QStringLiteral("pid"))) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        const QJsonObject content = node.value(QStringLiteral("window_rect")).toObject();
        windows << SwayWindow{node.value(QStringLiteral("app_id")).toString(),
                              node.value(QStringLiteral("name")).toString(),
                              QRect(rect.value(QStringLiteral("x")).toInt(),
                                    rect.value(QStringLiteral("y")).toInt(),
                                    rect.value(QStringLiteral("width")).toInt(),
                                    rect.value(QStringLiteral("height")).toInt()),
                              QSize(content.value(QStringLiteral("width")).toInt(),
                                    content.value(QStringLiteral("height")).toInt()),
                              isFloating};
    }
    for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray())
        collectWindows(child.toObject(), isFloating, windows);
    for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray())
        collectWindows(child.toObject(), true, windows);
}

} // namespace

// m_sway stays null when start() returned before the launch. It is declared after m_dir, so the
// process object is destroyed before the directory is removed.
SwaySession::~SwaySession() {
    if (m_sway)
        m_sway->terminate();
}

// Writes the whole file anew each time, so leaving out the bar block is what removes the bar. The
// output line repeats the size kept by start(), for example "mode 1280x720", and a reload
// therefore keeps the resolution.
QString SwaySession::writeConfig(std::optional<QColor> barBackground) const {
    QString config = QStringLiteral("output * mode %1x%2 bg #3c5a80 solid_color\n")
                         .arg(m_output.width())
                         .arg(m_output.height());
    if (barBackground)
        config += QStringLiteral("bar {\n"
                                 "  position top\n"
                                 "  height %1\n"
                                 "  tray_padding 2\n"
                                 "  colors {\n"
                                 "    background %2\n"
                                 "  }\n"
                                 "}\n")
                      .arg(kBarHeight)
                      .arg(barBackground->name());
    QFile file(configPath(m_dir));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return file.errorString();
    // Under root the file belongs to root while sway runs as nobody, which needs the read
    // permission for others.
    file.setPermissions(file.permissions() | QFile::ReadOther);
    return {};
}

QString SwaySession::start(const PrivateBus& bus, QSize output,
                           std::optional<QColor> barBackground) {
    if (!m_dir.isValid())
        return m_dir.errorString();
    m_output = output;
    // QTemporaryDir creates its directory for the owner alone; without read and execute for
    // others, nobody could not get through it to sway.conf or the runtime directory.
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    m_runtimeDir = m_dir.filePath(QStringLiteral("sway-runtime"));
    m_clientRuntimeDir = m_dir.filePath(QStringLiteral("client-runtime"));
    // mkdir fails on an existing directory, so a second start() on the same object ends here.
    // Runtime directories are expected to be open to their owner only.
    for (const QString& dir : {m_runtimeDir, m_clientRuntimeDir}) {
        if (!QDir().mkdir(dir))
            return QStringLiteral("cannot make %1").arg(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (const QString failure = writeConfig(barBackground); !failure.isEmpty())
        return failure;

    QString program = QStringLiteral("sway");
    QStringList arguments{QStringLiteral("-c"), configPath(m_dir)};
    // Only sway's runtime directory changes hands; the client's stays with the user running the
    // test.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            return QStringLiteral("no user nobody to run sway as");
        if (chown(QFile::encodeName(m_runtimeDir).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return QStringLiteral("cannot hand the runtime directory to nobody");
        // With nobody as 65534 the command becomes "setpriv --reuid=65534 --regid=65534
        // --clear-groups --pdeathsig=TERM sway -c <config>". setpriv replaces itself with sway,
        // and the death signal makes sway end if its parent dies first.
        arguments = QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                QStringLiteral("--clear-groups"),
                                QStringLiteral("--pdeathsig=TERM"), program} +
                    arguments;
        program = QStringLiteral("setpriv");
    }
    // Starts empty and takes over only PATH, so a DISPLAY, WAYLAND_DISPLAY or SWAYSOCK of the
    // surrounding desktop is not passed on. HOME and the cache point at the runtime directory,
    // which sway's user owns.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"),
                       QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("HOME"), m_runtimeDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_runtimeDir);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    m_sway = std::make_unique<ChildProcess>(program, arguments, environment);

    // The socket file alone does not prove readiness, so the output must also be listed; wlroots
    // names it HEADLESS-1 or similar. The loop stops early if sway exits, and its standard error
    // then becomes the reason.
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired() && m_sway->isRunning()) {
        if (!ipcSocket().isEmpty() && swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})
                                          .standardOutput.contains(QStringLiteral("HEADLESS")))
            return {};
        QTest::qWait(50);
    }
    return QStringLiteral("sway did not start: %1").arg(m_sway->standardError());
}

QString SwaySession::setBar(std::optional<QColor> barBackground) {
    if (const QString failure = writeConfig(barBackground); !failure.isEmpty())
        return failure;
    const FinishedProcess reload = swaymsg({QStringLiteral("reload")});
    return reload.exitCode == 0 ? QString() : reload.standardOutput + reload.standardError;
}

// The socket's name varies with the process, so it is found by pattern. Sockets are not regular
// files and are listed only with QDir::System. Empty until sway has made one.
QString SwaySession::ipcSocket() const {
    const QStringList sockets =
        QDir(m_runtimeDir).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    return sockets.isEmpty() ? QString() : QDir(m_runtimeDir).filePath(sockets.first());
}

// Without DISPLAY a client cannot fall back to X11. WAYLAND_DISPLAY is an absolute path, which
// libwayland uses as it is, so XDG_RUNTIME_DIR can name a different directory, one that the client
// may write to even when sway's belongs to nobody.
QProcessEnvironment SwaySession::clientEnvironment(QProcessEnvironment base) const {
    base.remove(QStringLiteral("DISPLAY"));
    base.insert(QStringLiteral("WAYLAND_DISPLAY"),
                QDir(m_runtimeDir).filePath(QStringLiteral("wayland-1")));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_clientRuntimeDir);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return base;
}

FinishedProcess SwaySession::swaymsg(const QStringList& arguments) const {
    QProcessEnvironment environment = clientEnvironment();
    environment.insert(QStringLiteral("SWAYSOCK"), ipcSocket());
    return runToEnd(QStringLiteral("swaymsg"), arguments, environment);
}

QList<SwayWindow> SwaySession::windows() const {
    const FinishedProcess tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")});
    QList<SwayWindow> windows;
    // Output that is not valid JSON parses to an empty object, so a failed swaymsg gives an empty
    // list.
    collectWindows(QJsonDocument::fromJson(tree.standardOutput.toUtf8()).object(), false, windows);
    return windows;
}

QImage SwaySession::screenshot() const {
    const QString file = m_dir.filePath(QStringLiteral("screenshot.png"));
    // Removes the previous picture, so it cannot be mistaken for a new one.
    QFile::remove(file);
    if (runToEnd(QStringLiteral("grim"), {file}, clientEnvironment()).exitCode != 0)
        return {};
    return QImage(file);
}

} // namespace kindrel::test
