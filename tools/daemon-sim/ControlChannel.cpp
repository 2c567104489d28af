/*
 * Lets a script steer the simulated daemon over a local socket of its own. Each non-blank line is
 * parsed as JSON, looked up by its "request" name in a table of member functions, and answered on
 * the same connection, which stays open for more. The handlers keep no state here: they change the
 * daemon, its state or its DaemonServer. A missing or wrongly typed field raises a JSON exception
 * that handle() turns into a failure reply, so the handlers read required fields with at() and
 * optional ones with value() and a default.
 */
#include "ControlChannel.h"

#include <QLocalSocket>

#include <map>

namespace kindrel::sim {

namespace {

const json kControlOk = {{"ok", true}};

json failure(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

// The exact bytes of a scripted reply. DaemonServer adds no line feed to them, so "newline": false
// produces an unterminated reply.
QByteArray lineBytes(const json& request) {
    const QByteArray bytes = QByteArray::fromStdString(request.at("line").get<std::string>());
    return request.value("newline", true) ? bytes + '\n' : bytes;
}

// The bytes an inject request sends: "json" (a record), "line" (text) or "line_hex" (any bytes,
// also those that are not UTF-8), each "repeat" times (a flood) in one write.
QByteArray injectedBytes(const json& request) {
    // "json" wins over "line_hex", which wins over "line"; with none of them, at() throws. A
    // record always gets its line feed, while "newline": false leaves the other two open. For
    // example, "line": "ab" with "repeat": 3 gives "ab\nab\nab\n", or "ababab" without newlines. A
    // repeat below 1 gives no bytes.
    QByteArray bytes;
    if (request.contains("json"))
        bytes = encode(request["json"]);
    else if (request.contains("line_hex"))
        bytes =
            QByteArray::fromHex(QByteArray::fromStdString(request["line_hex"].get<std::string>()));
    else
        bytes = QByteArray::fromStdString(request.at("line").get<std::string>());
    if (request.contains("json") || request.value("newline", true))
        bytes += '\n';
    return bytes.repeated(request.value("repeat", 1));
}

} // namespace

ControlChannel::ControlChannel(SimDaemon& daemon, QObject* parent)
    : QObject(parent)
    , m_daemon(daemon) {
    connect(&m_server, &QLocalServer::newConnection, this, &ControlChannel::acceptConnections);
}

bool ControlChannel::listen(const QString& path) {
    // On Unix a socket file left behind by a process that died would make listen() fail.
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void ControlChannel::acceptConnections() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Pending sockets arrive as children of m_server; from here on they belong to this object.
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        readLines(socket);
    }
}

void ControlChannel::readLines(QLocalSocket* socket) {
    // An incomplete line stays in the socket's buffer until its line feed arrives. Several
    // complete lines in one delivery are answered in order.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line.isEmpty())
            continue;
        // With exceptions off, malformed text gives a discarded value. That is not an object, so
        // it gets the same error as valid JSON of another kind, such as a number or an array.
        const json request = json::parse(line.toStdString(), nullptr, false);
        const json reply = request.is_object() ? handle(request) : failure("Invalid JSON");
        socket->write(encode(reply) + '\n');
    }
}

json ControlChannel::handle(const json& request) {
    // Several names may share a handler: condition() serves three and reads the name again to tell
    // them apart. A new request needs an entry here as well as its method.
    static const std::map<std::string, Handler> handlers{
        {"inject", &ControlChannel::inject},
        {"set", &ControlChannel::setFields},
        {"tamper", &ControlChannel::condition},
        {"captive_portal", &ControlChannel::condition},
        {"tailscale", &ControlChannel::condition},
        {"device_revoked", &ControlChannel::deviceRevoked},
        {"config_changed", &ControlChannel::configChanged},
        {"member_type_changed", &ControlChannel::memberTypeChanged},
        {"drop_subscriptions", &ControlChannel::dropSubscriptions},
        {"silent", &ControlChannel::silent},
        {"refuse", &ControlChannel::refuse},
        {"script_reply", &ControlChannel::scriptReply},
        {"hold", &ControlChannel::hold},
        {"set_update", &ControlChannel::setUpdate},
        {"stable_id", &ControlChannel::stableId},
        {"listen", &ControlChannel::listenRequest},
        {"query", &ControlChannel::query},
    };
    try {
        const std::string name = request.at("request").get<std::string>();
        const auto handler = handlers.find(name);
        if (handler == handlers.end())
            return failure("Unknown request: " + name);
        return (this->*handler->second)(request);
    } catch (const json::exception& error) {
        // Keeps a bad request from ending the process: the script gets the exception's text and
        // the connection remains usable.
        return failure(error.what());
    }
}

json ControlChannel::inject(const json& request) {
    // The terminators are already in the bytes, so broadcast() must not add another. Only
    // subscribers receive them.
    m_daemon.server().broadcast(injectedBytes(request), false);
    return kControlOk;
}

json ControlChannel::setFields(const json& request) {
    json fields = request.at("fields");
    if (!fields.is_object())
        return failure("fields must be an object");
    // A string "state" goes through setState() and is taken out of the copy, so that setFields()
    // doesn't apply it a second time. A "state" of another type stays among the ordinary fields.
    if (const auto state = fields.find("state"); state != fields.end() && state->is_string()) {
        m_daemon.state().setState(state->get<std::string>());
        fields.erase("state");
    }
    m_daemon.state().setFields(fields);
    // Pushed once, after both changes, so the status sent doesn't show one without the other.
    m_daemon.pushStatus();
    return kControlOk;
}

json ControlChannel::condition(const json& request) {
    // The request name is itself the condition's name; "active" defaults to true, so a script must
    // send false to end the condition.
    m_daemon.setCondition(request.at("request").get<std::string>(), request.value("active", true));
    return kControlOk;
}

json ControlChannel::deviceRevoked(const json&) {
    m_daemon.revokeDevice();
    return kControlOk;
}

json ControlChannel::configChanged(const json&) {
    m_daemon.sendEvent("config_changed");
    return kControlOk;
}

json ControlChannel::memberTypeChanged(const json& request) {
    // Without "member_type" a JSON null is passed on.
    m_daemon.changeMemberType(request.value("member_type", json()));
    return kControlOk;
}

json ControlChannel::dropSubscriptions(const json&) {
    m_daemon.server().dropSubscriptions();
    return kControlOk;
}

json ControlChannel::silent(const json& request) {
    // Silences only the daemon's socket. This channel has its own server and still answers, so a
    // script can switch the silence off again.
    m_daemon.server().setSilent(request.value("on", true));
    return kControlOk;
}

json ControlChannel::refuse(const json& request) {
    m_daemon.server().refuseNext(request.value("count", 1),
                                 request.value("message", std::string("Refused")));
    return kControlOk;
}

json ControlChannel::scriptReply(const json& request) {
    m_daemon.server().scriptReply(request.at("command").get<std::string>(), lineBytes(request));
    return kControlOk;
}

json ControlChannel::hold(const json& request) {
    m_daemon.server().holdReplies(request.at("command").get<std::string>(),
                                  request.value("on", true));
    return kControlOk;
}

json ControlChannel::setUpdate(const json& request) {
    std::optional<OfferedUpdate> update;
    // A missing or null "version" leaves the optional empty, so no update is on offer; the other
    // update fields are then not read.
    if (const auto version = request.value("version", json()); !version.is_null())
        update = OfferedUpdate{QString::fromStdString(version.get<std::string>()),
                               request.value("mandatory", false),
                               QString::fromStdString(request.value("release_notes", ""))};
    m_daemon.state().setOfferedUpdate(update);
    // The offer is stored first, so that the report is made with the new one in place.
    if (request.value("announce", false))
        m_daemon.reportUpdateCheck();
    return kControlOk;
}

json ControlChannel::stableId(const json& request) {
    m_daemon.setStableIdAnswer(request.value("id", std::string()),
                               request.value("error", std::string()));
    return kControlOk;
}

json ControlChannel::listenRequest(const json& request) {
    DaemonServer& server = m_daemon.server();
    if (!request.value("on", true)) {
        server.stopListening();
        return kControlOk;
    }
    // Reopens the path of the last listen(). A server that is already listening is left alone, so
    // repeating the request succeeds and keeps its connections.
    if (!server.isListening() && !server.listen(server.path()))
        return failure(server.errorString().toStdString());
    return kControlOk;
}

json ControlChannel::query(const json&) {
    json reply = m_daemon.describe();
    // The description doubles as the reply, so it needs the same success flag as the others.
    reply["ok"] = true;
    return reply;
}

} // namespace kindrel::sim
