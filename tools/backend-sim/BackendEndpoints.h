#pragma once

#include "SimState.h"

#include "HttpServer.h"

namespace kindrel::sim {

// Answers one request to the backend interface: a scripted answer when one is queued for
// its endpoint, otherwise the family model's. Every request is recorded in the log first.
HttpServer::Reply answerBackendRequest(SimState& state, const HttpServer::Request& request);

} // namespace kindrel::sim
