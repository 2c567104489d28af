#pragma once

#include "Endpoint.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace kindrel::sim {

// How one call of an endpoint is to be answered instead of by the family model.
struct ScriptedAnswer {
    enum class Action {
        answer,      // answer with status and body (or, without a status, as the model would)
        noAnswer,    // keep the connection open and never answer
        drop,        // close the connection without answering
        partialBody, // announce the whole body, send partialBytes of it, close
    };
    Action action = Action::answer;
    std::optional<int> status; // absent: the family model answers (after the delay)
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};
    qsizetype partialBytes = 0;
    bool hold = false; // the answer waits until the test releases it

    // Reads a script as the control interface receives it:
    // {"endpoint", "count", "action", "status", "body" (any JSON) or "raw_body" (text sent
    // as is), "content_type", "delay_ms", "partial_bytes", "hold"}.
    struct Parsed;
    static std::variant<Parsed, std::string> fromJson(const nlohmann::json& script);

    nlohmann::json toJson() const;
};

struct ScriptedAnswer::Parsed {
    Endpoint endpoint;
    int count = 1;
    ScriptedAnswer answer;
};

// Queues of scripted answers per endpoint. Each call of an endpoint takes the first
// answer of its queue; a script added for N calls is queued N times.
class ScriptedAnswers {
public:
    void add(Endpoint endpoint, const ScriptedAnswer& answer, int count);
    std::optional<ScriptedAnswer> take(Endpoint endpoint);
    void clear() { m_queues.clear(); }

    // The answers still waiting, per endpoint name.
    nlohmann::json pending() const;

private:
    std::map<Endpoint, std::deque<ScriptedAnswer>> m_queues;
};

} // namespace kindrel::sim
