#include "daemon/DaemonError.h"
#include "daemon/DaemonProtocol.h"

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
    const auto putKnown = [&command](const char* key, const std::optional<QString>& value) {
        if (value)
            command[key] = value->toStdString();
    };
    putKnown("memberType", values.memberType);
    putKnown("stableDeviceId", values.stableDeviceId);
    putKnown("deviceConfigCode", values.deviceConfigCode);
    putKnown("deviceDohUrl", values.deviceDohUrl);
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
