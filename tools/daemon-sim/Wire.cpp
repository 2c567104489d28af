/*
 * Produces single-line JSON text, with -1 turning indentation off, and builds failed command
 * replies.
 */
#include "Wire.h"

namespace kindrel::sim {

QByteArray encode(const json& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

json errorReply(const std::string& message) {
    return {{"result", "error"}, {"message", message}};
}

} // namespace kindrel::sim
