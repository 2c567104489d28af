/*
 * Parses scripted answers from JSON and hands them out per endpoint in the order they were added.
 * fromJson() returns either the parsed script or a message saying what is wrong with it. add()
 * puts the requested number of copies at the back of the endpoint's queue, and take() removes one
 * from the front, or gives nullopt when nothing is scripted. pending() shows what is left without
 * using it up.
 */
#include "ScriptedAnswers.h"

#include <limits>

namespace kindrel::sim {

using nlohmann::json;

namespace {

constexpr int kMaxCount = 1000;

// Read in both directions, by fromJson() and actionName(). The error text in fromJson() lists the
// names by hand, so a new action must be added there too.
const std::map<std::string, ScriptedAnswer::Action> kActions{
    {"answer", ScriptedAnswer::Action::answer},
    {"no_answer", ScriptedAnswer::Action::noAnswer},
    {"drop", ScriptedAnswer::Action::drop},
    {"partial_body", ScriptedAnswer::Action::partialBody},
};

std::string actionName(ScriptedAnswer::Action action) {
    for (const auto& [name, value] : kActions) {
        if (value == action)
            return name;
    }
    return {};
}

bool isIntegerIn(const json& value, long long low, long long high) {
    return value.is_number_integer() && value.get<long long>() >= low &&
           value.get<long long>() <= high;
}

} // namespace

// Stops at the first problem. Keys left out keep the defaults of the struct, and unknown keys are
// ignored. The order of the steps matters: the body is set before "body_bytes" stretches it, and
// the partial_body checks need the final length.
std::variant<ScriptedAnswer::Parsed, std::string> ScriptedAnswer::fromJson(const json& script) {
    if (!script.is_object())
        return "a script is a JSON object";
    if (!script.contains("endpoint") || !script["endpoint"].is_string())
        return "\"endpoint\" must name an endpoint";
    const auto endpoint = endpointNamed(script["endpoint"].get<std::string>());
    if (!endpoint)
        return "unknown endpoint \"" + script["endpoint"].get<std::string>() + "\"";

    Parsed parsed{*endpoint, 1, {}};
    ScriptedAnswer& answer = parsed.answer;
    if (script.contains("count")) {
        if (!isIntegerIn(script["count"], 1, kMaxCount))
            return "\"count\" must be an integer from 1 to " + std::to_string(kMaxCount);
        parsed.count = script["count"].get<int>();
    }
    if (script.contains("action")) {
        // A value that is not a string is treated like an unknown name, so both get the same
        // message.
        const auto it = script["action"].is_string()
                            ? kActions.find(script["action"].get<std::string>())
                            : kActions.end();
        if (it == kActions.end())
            return "\"action\" must be one of answer, no_answer, drop, partial_body";
        answer.action = it->second;
    }
    if (script.contains("status")) {
        if (!isIntegerIn(script["status"], 100, 999))
            return "\"status\" must be an integer from 100 to 999";
        answer.status = script["status"].get<int>();
    }
    if (script.contains("body") && script.contains("raw_body"))
        return "give \"body\" or \"raw_body\", not both";
    if (script.contains("body")) {
        // The value is serialised, so the JSON string "hi" is sent with its quotes; "raw_body"
        // sends the bare characters.
        answer.body = QByteArray::fromStdString(script["body"].dump());
    } else if (script.contains("raw_body")) {
        if (!script["raw_body"].is_string())
            return "\"raw_body\" must be a string";
        answer.body = QByteArray::fromStdString(script["raw_body"].get<std::string>());
        answer.contentType = "text/plain; charset=utf-8";
    }
    if (script.contains("body_bytes")) {
        // Refusing an empty body also keeps the division below from dividing by zero.
        if (!isIntegerIn(script["body_bytes"], 1, 1 << 30) || answer.body.isEmpty())
            return "\"body_bytes\" must be a positive integer, with a body to repeat";
        const qsizetype size = script["body_bytes"].get<qsizetype>();
        // Makes one copy more than the whole division gives, then cuts to size: 3 bytes stretched
        // to 10 take 10 / 3 + 1 = 4 copies, 12 bytes, cut to 10. A size below the body's own
        // length shortens it.
        answer.body = answer.body.repeated(size / answer.body.size() + 1).left(size);
    }
    // Read after the body, so an explicit type replaces the text/plain that "raw_body" sets.
    if (script.contains("content_type")) {
        if (!script["content_type"].is_string())
            return "\"content_type\" must be a string";
        answer.contentType = QByteArray::fromStdString(script["content_type"].get<std::string>());
    }
    if (script.contains("delay_ms")) {
        if (!isIntegerIn(script["delay_ms"], 0, 600'000))
            return "\"delay_ms\" must be an integer from 0 to 600000";
        answer.delay = std::chrono::milliseconds(script["delay_ms"].get<long long>());
    }
    if (script.contains("partial_bytes")) {
        if (!isIntegerIn(script["partial_bytes"], 0, std::numeric_limits<int>::max()))
            return "\"partial_bytes\" must be a non-negative integer";
        answer.partialBytes = script["partial_bytes"].get<qsizetype>();
    }
    if (script.contains("hold")) {
        if (!script["hold"].is_boolean())
            return "\"hold\" must be true or false";
        answer.hold = script["hold"].get<bool>();
    }
    if (answer.action == Action::partialBody && !answer.status)
        return "a partial_body answer needs a \"status\"";
    // At least one byte must stay unsent for the body to be partial: of 10 bytes, at most 9 may be
    // given.
    if (answer.action == Action::partialBody && answer.partialBytes >= answer.body.size())
        return "\"partial_bytes\" must be less than the body's length";
    return parsed;
}

json ScriptedAnswer::toJson() const {
    json out{{"action", actionName(action)}, {"delay_ms", delay.count()}};
    if (status)
        out["status"] = *status;
    if (hold)
        out["hold"] = true;
    constexpr qsizetype kShownBodyBytes = 4096; // a huge scripted body is shown by its size
    if (!body.isEmpty())
        out["body"] = body.left(kShownBodyBytes).toStdString();
    // Added only when the body was cut: 5000 bytes show as the first 4096 with "body_bytes" 5000.
    if (body.size() > kShownBodyBytes)
        out["body_bytes"] = body.size();
    return out;
}

// Each copy is used up by one take(). QByteArray shares its data between copies, so repeating an
// answer with a huge body does not multiply the memory.
void ScriptedAnswers::add(Endpoint endpoint, const ScriptedAnswer& answer, int count) {
    auto& queue = m_queues[endpoint];
    for (int i = 0; i < count; ++i)
        queue.push_back(answer);
}

std::optional<ScriptedAnswer> ScriptedAnswers::take(Endpoint endpoint) {
    const auto it = m_queues.find(endpoint);
    // take() leaves an emptied queue in the map, so finding the endpoint is not enough; front()
    // needs an element.
    if (it == m_queues.end() || it->second.empty())
        return std::nullopt;
    ScriptedAnswer answer = std::move(it->second.front());
    it->second.pop_front();
    return answer;
}

json ScriptedAnswers::pending() const {
    json out = json::object();
    for (const auto& [endpoint, queue] : m_queues) {
        if (queue.empty())
            continue;
        json answers = json::array();
        for (const auto& answer : queue)
            answers.push_back(answer.toJson());
        out[endpointName(endpoint)] = answers;
    }
    return out;
}

} // namespace kindrel::sim
