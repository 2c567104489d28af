/*
 * Runs the daemon simulator as a child process and reaches it through two local sockets and a log
 * file. start() hands over the three paths and waits for the ready line. control() opens a new
 * connection per JSON request, and the calls that set fields, inject events or wait for pending
 * steps go through it. exchange() uses the other socket, and the command lists are read back from
 * the log file.
 */
#include "support/DaemonSimProcess.h"

#include "support/ProcessRunner.h"
#include "support/TestTimeouts.h"

#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include <csignal>

namespace kindrel::test {

// Set once here, these settings hold for each later start(), including one after kill().
DaemonSimProcess::DaemonSimProcess() {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_process);
}

DaemonSimProcess::~DaemonSimProcess() {
    if (m_process.state() != QProcess::NotRunning)
        terminate();
}

bool DaemonSimProcess::start(const QStringList& extraArguments) {
    const QString program = qEnvironmentVariable("KINDREL_DAEMON_SIM");
    if (program.isEmpty())
        return false;
    m_process.start(program, QStringList{QStringLiteral("--socket"), socketPath(),
                                         QStringLiteral("--control"), controlPath(),
                                         QStringLiteral("--log"), logPath()} +
                                 extraArguments);
    if (!m_process.waitForStarted(kWaitMs))
        return false;
    // Also stops waiting when the process exits, so an early failure does not use up kWaitMs. The
    // line is checked again below because an exit alone satisfies this wait, and a first line
    // other than "ready" counts as failure.
    const bool answered = QTest::qWaitFor(
        [&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
        kWaitMs);
    return answered && m_process.canReadLine() && m_process.readLine() == "ready\n";
}

// The process must be running: processId() is 0 otherwise, and a signal to 0 goes to the caller's
// whole process group. The :: is needed because the member kill() hides the system call. Having to
// force the end gives false, as does a nonzero exit code.
bool DaemonSimProcess::terminate() {
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(kWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void DaemonSimProcess::kill() {
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

// dump() without an indent puts no line feed in its output, so the one added here marks the end of
// the request. No connection, no line in time and a line that is not JSON all give nullopt.
std::optional<nlohmann::json> DaemonSimProcess::control(const nlohmann::json& request) {
    const auto socket = connectLocal(controlPath());
    if (!socket)
        return std::nullopt;
    socket->write(QByteArray::fromStdString(request.dump()) + '\n');
    return nextJson(*socket, kWaitMs);
}

bool DaemonSimProcess::controlOk(const nlohmann::json& request) {
    const auto reply = control(request);
    return reply && reply->value("ok", false);
}

bool DaemonSimProcess::setFields(const nlohmann::json& fields) {
    return controlOk({{"request", "set"}, {"fields", fields}});
}

// The default -1 keeps a reply without the field from passing for zero pending steps. Each poll is
// a full control() call with waits of its own.
bool DaemonSimProcess::waitUntilSettled() {
    return QTest::qWaitFor(
        [this] {
            const std::optional<nlohmann::json> state = control({{"request", "query"}});
            return state && state->value("steps_pending", -1) == 0;
        },
        kWaitMs);
}

bool DaemonSimProcess::inject(const nlohmann::json& line) {
    return controlOk({{"request", "inject"}, {"json", line}});
}

// A nullptr becomes JSON null. The event is injected only after the fields have been accepted.
bool DaemonSimProcess::resetStatus() {
    return setFields({{"state", "unconfigured"},
                      {"config_code", nullptr},
                      {"member_type", nullptr},
                      {"profile_name", nullptr},
                      {"tampered", false},
                      {"captive_portal", false},
                      {"tailscale_blocking_captive", false},
                      {"update_available", nullptr},
                      {"update_status", nullptr},
                      {"update_mandatory", false}}) &&
           inject({{"event", "update_up_to_date"}});
}

// Collects whatever arrives until the other side closes. Closing without an answer gives an empty
// array; a connection still open after kWaitMs gives nullopt, even if bytes came in.
std::optional<QByteArray> DaemonSimProcess::exchange(const QByteArray& line) {
    const auto socket = connectLocal(socketPath());
    if (!socket)
        return std::nullopt;
    socket->write(line + '\n');
    QByteArray received;
    const bool closed = QTest::qWaitFor(
        [&] {
            received += socket->readAll();
            return socket->state() == QLocalSocket::UnconnectedState;
        },
        kWaitMs);
    // Picks up bytes that arrived between the last read and the check of the state.
    received += socket->readAll();
    return closed ? std::optional(received) : std::nullopt;
}

QByteArrayList DaemonSimProcess::loggedLines() const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = file.readAll().split('\n');
    // Splitting "a\nb\n" gives "a", "b" and an empty piece, so a line still being written is
    // dropped too. An empty file splits into one empty piece, so there is an element to remove.
    lines.removeLast(); // the text after the last line feed
    return lines;
}

// Leaves out subscription requests, lines that are not JSON objects and commands that are not
// strings. Parsing does not throw, and a discarded value is no object.
QByteArrayList DaemonSimProcess::commandNames() const {
    QByteArrayList names;
    for (const QByteArray& line : loggedLines()) {
        const auto command = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (command.is_object() && command.contains("command") && command["command"].is_string() &&
            !command.contains("subscribe"))
            names << QByteArray::fromStdString(command["command"].get<std::string>());
    }
    return names;
}

QByteArrayList DaemonSimProcess::commandNamesButStatus() const {
    QByteArrayList names = commandNames();
    names.removeAll(QByteArrayLiteral("status"));
    return names;
}

std::unique_ptr<QLocalSocket> connectLocal(const QString& path) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    // Waits for any state but connecting, so a refused connection returns at once and is told
    // apart by the check below.
    const bool connected =
        QTest::qWaitFor([&] { return socket->state() != QLocalSocket::ConnectingState; }, kWaitMs);
    if (!connected || socket->state() != QLocalSocket::ConnectedState)
        return nullptr;
    return socket;
}

// Takes one line and leaves further ones buffered for the next call. canReadLine() guarantees the
// line feed that chop() removes.
std::optional<QByteArray> nextLine(QLocalSocket& socket, int timeoutMs) {
    if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, timeoutMs))
        return std::nullopt;
    QByteArray line = socket.readLine();
    line.chop(1);
    return line;
}

// A line that is not JSON has been consumed by the time nullopt is returned. The JSON text null is
// a value, not nullopt.
std::optional<nlohmann::json> nextJson(QLocalSocket& socket, int timeoutMs) {
    const auto line = nextLine(socket, timeoutMs);
    if (!line)
        return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(line->toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace kindrel::test
