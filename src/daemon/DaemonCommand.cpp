#include "daemon/DaemonError.h"
#include "daemon/DaemonProtocol.h"
#include "foundation/JsonWrite.h"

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
    command["configCode"] = values.configCode.toStdString();
    command["deviceId"] = values.deviceId;
    command["deviceToken"] = values.deviceToken.toStdString();
    command["server"] = values.server.toStdString();
    command["apiBase"] = values.apiBase.toStdString();
    command["profileName"] = values.profileName.toStdString();
    putIfPresent(command, "memberType", values.memberType);
    putIfPresent(command, "stableDeviceId", values.stableDeviceId);
    putIfPresent(command, "deviceConfigCode", values.deviceConfigCode);
    putIfPresent(command, "deviceDohUrl", values.deviceDohUrl);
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
    return QByteArray::fromStdString(text) + '\n';
}

} // namespace kindrel
