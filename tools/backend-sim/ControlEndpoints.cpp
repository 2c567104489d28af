/*
 * Serves the calls that inspect and steer the simulator while it runs: they read its log and
 * state, queue scripted answers, add pairing codes, change what the family model reports, release
 * held replies and reset everything. Calls without parameters are answered directly; the others
 * are looked up in a table by method and name and get a parsed JSON object. Each handler checks
 * its keys, mostly through Reader, and then changes the shared state. A body that is refused gets
 * status 400 with the reason as text.
 */
#include "ControlEndpoints.h"

namespace kindrel::sim {

namespace {

// Used when "expires_in" is absent; addCode turns it into 900 seconds.
constexpr auto kDefaultCodeValidity = std::chrono::minutes(15);

HttpServer::Reply answer(int status, const json& body) {
    return HttpServer::Reply::json(status, QByteArray::fromStdString(body.dump()));
}

// The body must be a JSON object, since the "ok" key is added to it.
HttpServer::Reply ok(json body = json::object()) {
    body["ok"] = true;
    return answer(200, body);
}

HttpServer::Reply refuse(const std::string& message) {
    return answer(400, {{"error", message}});
}

// Typed reads of an optional key of a control body; a wrong type is reported as text.
class Reader {
public:
    explicit Reader(const json& body)
        : body(body) {}

    // Only a reference: the JSON must outlive the reader.
    const json& body;
    // Empty as long as nothing was wrong. Callers read all their keys first and check this once,
    // before they use any of the values.
    std::string problem; // the first key that was wrong, as text

    // False also when the body is not an object, so "member": 5 is reported as a missing "name".
    // The typed reads ask this first because indexing a const JSON object with a missing key is
    // undefined.
    bool has(const char* key) const { return body.contains(key); }

    // An absent key and a wrong type both give nullopt; only the second sets the problem. A
    // default from value_or therefore counts only once the problem is known to be empty. An
    // explicit null is a wrong type, not an absent key.
    std::optional<std::string> string(const char* key) {
        if (!has(key))
            return std::nullopt;
        if (!body[key].is_string()) {
            fail(key, "a string");
            return std::nullopt;
        }
        return body[key].get<std::string>();
    }
    // A number written as 5.0 is a float to the parser and is refused.
    std::optional<std::int64_t> integer(const char* key) {
        if (!has(key))
            return std::nullopt;
        if (!body[key].is_number_integer()) {
            fail(key, "an integer");
            return std::nullopt;
        }
        return body[key].get<std::int64_t>();
    }
    std::optional<bool> boolean(const char* key) {
        if (!has(key))
            return std::nullopt;
        if (!body[key].is_boolean()) {
            fail(key, "true or false");
            return std::nullopt;
        }
        return body[key].get<bool>();
    }
    // Adds to string() that an absent key is a problem too. An empty string is accepted. On
    // failure the caller gets an empty string and can go on reading.
    std::string required(const char* key) {
        auto value = string(key);
        if (!value && problem.empty())
            fail(key, "a string");
        return value.value_or(std::string());
    }
    // Keeps the first problem: if "name" is a number and "age_group" is missing, the text speaks
    // of "name" only.
    void fail(const char* key, const char* what) {
        if (problem.empty())
            problem = std::string("\"") + key + "\" must be " + what;
    }
};

// Gives nullopt for bad JSON and for JSON that is not an object, so handlers can look up keys
// without checking the shape. An empty body is not JSON either: a call with nothing to say must
// send {}.
std::optional<json> parseBody(const HttpServer::Request& request) {
    json body = json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// {"name", "first_name", "age_group", "member_type" (default: the age group), "family_name"}
std::variant<Member, std::string> memberFrom(const json& body) {
    Reader read(body);
    Member member;
    member.name = read.required("name");
    member.firstName = read.required("first_name");
    member.ageGroup = read.required("age_group");
    // With "age_group" "teen" and no "member_type", the member type is "teen".
    member.memberType = read.string("member_type").value_or(member.ageGroup);
    member.familyName = read.string("family_name");
    if (!read.problem.empty())
        return "member: " + read.problem;
    return member;
}

// {"name", "config_code", "device_limit", "doh_url", "dot_url", "device_config_code",
//  "device_doh_url"}; the addresses default to ones derived from the configuration code.
std::variant<Profile, std::string> profileFrom(const json& body) {
    Reader read(body);
    const std::string name = read.required("name");
    const std::string configCode = read.required("config_code");
    // Built before the problem check because its addresses are the defaults for the reads below.
    // If a required key was wrong, this profile is thrown away at the end.
    Profile profile = makeProfile(name, configCode, 5);
    profile.deviceLimit = static_cast<int>(read.integer("device_limit").value_or(5));
    profile.dohUrl = read.string("doh_url").value_or(profile.dohUrl);
    profile.dotUrl = read.string("dot_url").value_or(profile.dotUrl);
    profile.deviceConfigCode = read.string("device_config_code");
    profile.deviceDohUrl = read.string("device_doh_url");
    if (!read.problem.empty())
        return "profile: " + read.problem;
    return profile;
}

// POST /_sim/codes {"code", "expires_in" (seconds; 0 or less: already expired), "used",
// "member_id" or "member" (a new member), "profile_id" or "profile" (a new profile)}.
HttpServer::Reply addCode(FamilyModel& family, const json& body) {
    // The top-level keys are all checked before anything is added to the family.
    Reader read(body);
    const std::string code = read.string("code").value_or(std::string());
    const auto validFor = std::chrono::seconds(
        read.integer("expires_in").value_or(std::chrono::seconds(kDefaultCodeValidity).count()));
    const bool isUsed = read.boolean("used").value_or(false);
    auto memberId = read.integer("member_id");
    auto profileId = read.integer("profile_id");
    if (!read.problem.empty())
        return refuse(read.problem);

    // A new member wins over "member_id": its id replaces the one given. The same holds for the
    // profile below.
    if (body.contains("member")) {
        auto member = memberFrom(body["member"]);
        if (auto* problem = std::get_if<std::string>(&member))
            return refuse(*problem);
        memberId = family.addMember(std::get<Member>(member));
    }
    if (body.contains("profile")) {
        auto profile = profileFrom(body["profile"]);
        if (auto* problem = std::get_if<std::string>(&profile))
            return refuse(*problem);
        profileId = family.addProfile(std::get<Profile>(profile));
    }
    // Without an id or a new entry, the family's first member and first profile are used, so a
    // body of {} is enough once both exist.
    if (!memberId && family.firstMember())
        memberId = family.firstMember()->id;
    if (!profileId && family.firstProfile())
        profileId = family.firstProfile()->id;
    if (!memberId || !profileId)
        return refuse("no member or profile to pair with: give \"member\" and \"profile\"");

    // One empty result stands for several reasons, so the message names them all.
    const auto added = family.addCode(code, *memberId, *profileId, validFor, isUsed);
    if (!added)
        return refuse("code must be 4 characters of " + std::string(pairingCodeAlphabet) +
                      ", not yet taken, for a known member and profile");
    return ok({{"code", *added}});
}

// POST /_sim/heartbeat {"next_heartbeat_in": any JSON (null: left out),
//                       "member_type": string or null (left out)}
HttpServer::Reply setHeartbeatAnswer(FamilyModel& family, const json& body) {
    // Checked before either setter runs, so a refused body changes nothing.
    if (body.contains("member_type") && !body["member_type"].is_string() &&
        !body["member_type"].is_null())
        return refuse("\"member_type\" must be a string or null");
    // The presence of a key decides, not its value: null is passed on as a setting, while an
    // absent key leaves the earlier setting as it was.
    if (body.contains("next_heartbeat_in"))
        family.setNextHeartbeatIn(body["next_heartbeat_in"]);
    if (body.contains("member_type"))
        family.setMemberTypeOverride(body["member_type"]);
    return ok();
}

// POST /_sim/screen-time {"device_id", "status": any JSON object, or null for "not available"}
HttpServer::Reply setScreenTime(FamilyModel& family, const json& body) {
    Reader read(body);
    const auto deviceId = read.integer("device_id");
    // The order matters: "status" may be indexed only after contains has found it.
    if (!deviceId || !body.contains("status") ||
        !(body["status"].is_object() || body["status"].is_null()))
        return refuse("give \"device_id\" and \"status\" (an object or null)");
    const json& status = body["status"];
    // A JSON null must become nullopt here; wrapped in an optional it would count as a status that
    // is present.
    if (!family.setScreenTimeStatus(*deviceId,
                                    status.is_null() ? std::nullopt : std::optional<json>(status)))
        return answer(404, {{"error", "unknown device"}});
    return ok();
}

HttpServer::Reply revoke(FamilyModel& family, const json& body) {
    Reader read(body);
    const auto deviceId = read.integer("device_id");
    if (!deviceId)
        return refuse("give \"device_id\"");
    // A missing id is a bad request (400), an id the family does not know is 404.
    if (!family.revoke(*deviceId))
        return answer(404, {{"error", "unknown device"}});
    return ok();
}

HttpServer::Reply script(ScriptedAnswers& scripts, const json& body) {
    // Gives either the problem as text or the endpoint, the answer and how often to queue it.
    auto parsed = ScriptedAnswer::fromJson(body);
    if (auto* problem = std::get_if<std::string>(&parsed))
        return refuse(*problem);
    const auto& script = std::get<ScriptedAnswer::Parsed>(parsed);
    scripts.add(script.endpoint, script.answer, script.count);
    return ok({{"queued", script.count}});
}

} // namespace

HttpServer::Reply answerControlRequest(SimState& state, const HttpServer::Request& request) {
    // Comes before everything else, so other peers can neither read the log nor change the state.
    if (!request.peer.isLoopback())
        return answer(403, {{"error", "the control interface serves loopback peers only"}});
    // Cuts by length without comparing, so the caller must pass only paths that begin with the
    // prefix.
    const QString call = request.path.mid(controlPrefix.size());
    const QByteArray& method = request.method;

    // The four calls down to reset are matched before the body is parsed, so they work with an
    // empty one.
    if (method == "GET" && call == u"log")
        return answer(200, json(state.log.entries()));
    if (method == "GET" && call == u"state")
        return answer(200, {{"family", state.family.snapshot()},
                            {"scripts", state.scripts.pending()},
                            {"held", state.heldReplies.heldCount()}});
    if (method == "POST" && call == u"release")
        return ok({{"released", state.heldReplies.open()}});
    if (method == "POST" && call == u"reset") {
        state.reset();
        return ok();
    }

    using Handler = HttpServer::Reply (*)(SimState&, const json&);
    // Built once, on the first call that gets this far. The lambdas capture nothing, which lets
    // them convert to plain function pointers; the state comes in as an argument on each call.
    static const std::map<std::pair<QByteArray, QString>, Handler> handlers{
        {{"POST", u"script"_qs}, [](SimState& s, const json& b) { return script(s.scripts, b); }},
        {{"POST", u"codes"_qs}, [](SimState& s, const json& b) { return addCode(s.family, b); }},
        {{"POST", u"revoke"_qs}, [](SimState& s, const json& b) { return revoke(s.family, b); }},
        {{"POST", u"heartbeat"_qs},
         [](SimState& s, const json& b) { return setHeartbeatAnswer(s.family, b); }},
        {{"POST", u"screen-time"_qs},
         [](SimState& s, const json& b) { return setScreenTime(s.family, b); }},
    };
    // Method and name must both match, so GET on "codes" is a 404. The lookup comes before
    // parsing: an unknown call gets 404 even if its body is bad.
    const auto handler = handlers.find({method, call});
    if (handler == handlers.end())
        return answer(404, {{"error", "no such control endpoint"}});
    const auto body = parseBody(request);
    if (!body)
        return refuse("the body must be a JSON object");
    return handler->second(state, *body);
}

} // namespace kindrel::sim
