/*
 * Turns one HTTP request into one HTTP reply and logs what came in with what was answered. The
 * request is first routed to an endpoint; a queued script may then replace, delay or hold the
 * answer, and otherwise the family model gives it. Model answers stay plain status and JSON pairs
 * until the end, so the same values go into the log and the reply.
 */
#include "BackendEndpoints.h"

namespace kindrel::sim {

namespace {

HttpServer::Reply jsonReply(const Reply& reply) {
    return HttpServer::Reply::json(reply.status, QByteArray::fromStdString(reply.body.dump()));
}

Reply errorReply(int status, const char* message, const char* errorCode) {
    return {status, {{"error", message}, {"error_code", errorCode}}};
}

// Hands the JSON body of a request to the model, or refuses a body that is not JSON.
template <typename Operation>
Reply withJsonBody(const HttpServer::Request& request, Operation operation) {
    // A prefix match, so "application/json; charset=utf-8" passes too.
    if (!request.header("Content-Type").startsWith("application/json"))
        return errorReply(415, "Content-Type must be application/json", "UNSUPPORTED_MEDIA_TYPE");
    // With false as the last argument, parse returns a discarded value for bad input instead of
    // throwing. Any valid JSON gets through, also an array or a number, so the operation must
    // check the shape itself.
    const json body = json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded())
        return Reply{400,
                     {{"error", "Invalid request"},
                      {"error_code", "INVALID_REQUEST"},
                      {"details", "body is not JSON"}}};
    return operation(body);
}

// Gives "abc" for "Bearer abc", and an empty string for another scheme or another spelling of
// "Bearer".
std::string bearerToken(const HttpServer::Request& request) {
    const QByteArray value = request.header("Authorization");
    return value.startsWith("Bearer ") ? value.mid(7).toStdString() : std::string();
}

// The family model's answer to a routed request.
Reply modelReply(FamilyModel& family, const Route& route, const HttpServer::Request& request) {
    // Preview and pair come before the device lookup: they are answered without a token.
    const Endpoint endpoint = route.endpoint;
    if (endpoint == Endpoint::preview)
        return withJsonBody(request, [&](const json& body) { return family.preview(body); });
    if (endpoint == Endpoint::pair)
        return withJsonBody(request, [&](const json& body) { return family.pair(body); });

    // The screen-time path carries no device id: the token alone names the device.
    Device* device = route.deviceId ? family.authenticate(*route.deviceId, bearerToken(request))
                                    : family.deviceForToken(bearerToken(request));
    // An unknown device and a wrong token get the same answer.
    if (!device)
        return errorReply(401, "Unauthorized", "UNAUTHORIZED");
    if (endpoint == Endpoint::screenTimeStatus)
        return family.screenTimeStatus(*device);
    if (endpoint == Endpoint::memberProfile)
        return family.memberProfile(*device);
    if (endpoint == Endpoint::pushTokenDelete)
        return family.deletePushToken(*device);
    if (endpoint == Endpoint::heartbeat)
        return withJsonBody(request,
                            [&](const json& body) { return family.heartbeat(*device, body); });
    // Whatever endpoint has no branch above ends here as a push token upload, so a new endpoint
    // needs its own branch before this line.
    return withJsonBody(request,
                        [&](const json& body) { return family.uploadPushToken(*device, body); });
}

// The status defaults to 200. A request that is never answered returns at once, without the
// headers and delay that the other actions get below.
HttpServer::Reply scriptedReply(const ScriptedAnswer& script) {
    const int status = script.status.value_or(200);
    HttpServer::Reply reply;
    switch (script.action) {
    case ScriptedAnswer::Action::noAnswer:
        return HttpServer::Reply::neverAnswer();
    case ScriptedAnswer::Action::drop:
        reply = HttpServer::Reply::dropConnection();
        break;
    case ScriptedAnswer::Action::partialBody:
        reply = HttpServer::Reply::partialBodyThenDrop(status, script.body, script.partialBytes);
        break;
    case ScriptedAnswer::Action::answer:
        reply.status = status;
        reply.body = script.body;
        break;
    }
    reply.headers = {{"Content-Type", script.contentType}};
    return reply.after(script.delay);
}

} // namespace

HttpServer::Reply answerBackendRequest(SimState& state, const HttpServer::Request& request) {
    json entry = requestRecord(request);
    const auto route = routeFor(request.method, request.path);
    if (!route) {
        entry["endpoint"] = nullptr;
        entry["answer"] = {{"status", 404}, {"scripted", false}};
        state.log.append(std::move(entry));
        return jsonReply(errorReply(404, "Not found", "NOT_FOUND"));
    }
    entry["endpoint"] = endpointName(route->endpoint);

    // Taken only after routing, so a request for an unknown path uses up no script.
    const auto script = state.scripts.take(route->endpoint);
    HttpServer::Reply reply;
    // A script with neither a status nor a special action leaves the answer to the model and adds
    // only its delay or hold. With a delay of 200 ms, the model's own reply goes out 200 ms later
    // and is still logged as scripted.
    if (script && (script->status || script->action != ScriptedAnswer::Action::answer)) {
        reply = scriptedReply(*script);
        entry["answer"] = script->toJson();
        entry["answer"]["scripted"] = true;
    } else {
        // The model is called right away; only its reply waits for the delay or the hold.
        const Reply answer = modelReply(state.family, *route, request);
        const auto delay = script ? script->delay : std::chrono::milliseconds(0);
        reply = jsonReply(answer).after(delay);
        entry["answer"] = {{"status", answer.status},
                           {"body", answer.body},
                           {"delay_ms", delay.count()},
                           {"scripted", script.has_value()}};
    }
    // Logged before the reply is handed back, so a held or never answered request is already in
    // the log.
    state.log.append(std::move(entry));
    return script && script->hold ? reply.heldAt(&state.heldReplies) : reply;
}

} // namespace kindrel::sim
