#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <string>

namespace kindrel::sim {

using json = nlohmann::json;

// One compact JSON text without the line feed; invalid UTF-8 is replaced, never thrown on.
QByteArray encode(const json& value);

// A command reply that fails with the given message.
json errorReply(const std::string& message);

} // namespace kindrel::sim
