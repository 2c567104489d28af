/*
 * Builds the JSON objects for daemon commands and turns a command into the bytes of one line. The
 * builders with values start from simple() and add their keys to its object.
 * serializeCommandLine() dumps the result, so a string the serializer refuses surfaces there and
 * not in the builders.
 */
#include "daemon/DaemonError.h"
#include "daemon/DaemonProtocol.h"
#include "foundation/JsonRecord.h"

namespace kindrel {

namespace DaemonCommand {

nlohmann::json simple(const char* name) {
    return nlohmann::json{{"command", name}};
}

nlohmann::json setUpdateChannel(const QString& channel) {
    nlohmann::json command = simple("set_update_channel");
    command["channel"] = channel.toStdString();
    return command;
}

nlohmann::json setAutoInstall(bool autoInstall) {
    nlohmann::json command = simple("set_auto_install");
    command["autoInstall"] = autoInstall;
    return command;
}

nlohmann::json configure(const Configure& values) {
    nlohmann::json command = simple("configure");
    // Adds the keys beside "command", so fields() must not use that name.
    Configure::fields(values, JsonFieldWriter(command));
    return command;
}

} // namespace DaemonCommand

QByteArray serializeCommandLine(const nlohmann::json& command) {
    std::string text;
    try {
        text = command.dump();
    } catch (const nlohmann::json::type_error&) {
        // The serializer refuses strings that are not valid UTF-8.
        throw DaemonError::encodingFailed();
    }
    // dump() escapes line feeds inside strings, so this one alone ends the line.
    return QByteArray::fromStdString(text) + '\n';
}

} // namespace kindrel
