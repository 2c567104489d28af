#pragma once

#include "SimState.h"

#include "HttpServer.h"

namespace kindrel::sim {

// The path prefix of the control interface; requests under it are not backend calls and
// are not recorded in the request log.
inline constexpr QStringView controlPrefix = u"/_sim/";

// Answers one control request: scripts, family changes, reset, the log. Only loopback
// peers are served.
HttpServer::Reply answerControlRequest(SimState& state, const HttpServer::Request& request);

} // namespace kindrel::sim
