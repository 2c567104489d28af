/*
 * Holds the family in ordered maps and answers backend calls from them. Codes and devices refer to
 * members and profiles by id; those ids are checked on entry and nothing is ever erased from the
 * maps, which is why the at() lookups succeed. pair() turns a code into a device, and the later
 * calls work on the Device that authenticate() or deviceForToken() found. Each request is checked
 * in full before anything changes, so a refused one leaves the family as it was. There is no
 * locking, so calls must not overlap between threads.
 */
#include "FamilyModel.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace kindrel::sim {

namespace {

// "error_code" and "details" are left out of the body when not given, rather than sent as null or
// empty.
Reply error(int status, const std::string& message, const char* errorCode = nullptr,
            const std::string& details = {}) {
    json body{{"error", message}};
    if (errorCode)
        body["error_code"] = errorCode;
    if (!details.empty())
        body["details"] = details;
    return {status, std::move(body)};
}

Reply badRequest(const std::string& details) {
    return error(400, "Invalid request", "INVALID_REQUEST", details);
}

// Checks that the body is an object whose listed keys hold strings. Optional keys may be
// left out but never sent as null. Returns what is wrong, or an empty text.
std::string checkStringKeys(const json& body, std::initializer_list<const char*> required,
                            std::initializer_list<const char*> optional = {}) {
    // Must come before the key checks, which assume an object. Below, each key is read only after
    // contains(), because the const operator[] must not be given a missing key.
    if (!body.is_object())
        return "body must be a JSON object";
    for (const char* key : required) {
        if (!body.contains(key))
            return std::string("\"") + key + "\" is required";
        if (!body[key].is_string())
            return std::string("\"") + key + "\" must be a string";
    }
    for (const char* key : optional) {
        if (body.contains(key) && !body[key].is_string())
            return std::string("\"") + key + "\" must be a string";
    }
    return {};
}

// Applied to the token in a pair request only; registerDevice() takes any non-empty token, so
// pre-registered devices may use a shorter one.
bool isDeviceToken(const std::string& token) {
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Prints whole UTC seconds and drops the fraction: a time of 12:00:00.900 shows as 12:00:00Z, so a
// code can stay valid for just under a second past the time shown.
std::string isoTime(Clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC).toString(Qt::ISODate).toStdString();
}

} // namespace

// Leaves the id at 0 until addProfile() assigns one, and leaves the two optional device fields
// unset, so pair() omits their keys unless the caller fills them in. With the code "abc" the DoH
// address ends in "/dns-query/abc" and the DoT name begins with "abc.".
Profile makeProfile(const std::string& name, const std::string& configCode, int deviceLimit) {
    Profile profile;
    profile.name = name;
    profile.configCode = configCode;
    profile.dohUrl = "https://dns.kindrel.example/dns-query/" + configCode;
    profile.dotUrl = configCode + ".dns.kindrel.example";
    profile.deviceLimit = deviceLimit;
    return profile;
}

// Case matters: "AB2C" passes, while "ab2c" and "A0BC" fail because the alphabet has neither lower
// case nor 0.
bool isPairingCode(const std::string& code) {
    return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) {
               return pairingCodeAlphabet.find(c) != std::string_view::npos;
           });
}

// bounded(n) draws from 0 to n-1, so the index stays inside the alphabet. Its 31 characters give
// 31^4 = 923521 possible codes; avoiding one already in use is left to addCode().
std::string randomPairingCode() {
    std::string code;
    for (int i = 0; i < 4; ++i)
        code += pairingCodeAlphabet[QRandomGenerator::global()->bounded(
            static_cast<int>(pairingCodeAlphabet.size()))];
    return code;
}

json defaultScreenTimeStatus() {
    return {{"is_blocked", false},
            {"is_paused", false},
            {"has_limit", false},
            {"detected_timezone", "UTC"}};
}

// Changes nothing, so a code can be previewed repeatedly before it is paired.
Reply FamilyModel::preview(const json& body) const {
    if (const auto problem = checkStringKeys(body, {"code"}); !problem.empty())
        return badRequest(problem);
    // Used and expired codes still preview: whether they pair is the pair request's answer.
    const PairingCode* code = findCode(body["code"].get<std::string>());
    if (!code)
        return error(404, "Invalid code", "INVALID_CODE");
    return {200,
            {{"member_name", m_members.at(code->memberId).name},
             {"profile_name", m_profiles.at(code->profileId).name},
             {"expires_at", isoTime(code->expiresAt)}}};
}

// The order of the checks decides which refusal a client sees: a code that is both used and
// expired answers 409, not 410. The code is marked used only after the last check, so a failed
// attempt does not spend it.
Reply FamilyModel::pair(const json& body) {
    const auto problem =
        checkStringKeys(body, {"code", "device_token", "platform"},
                        {"os_version", "app_version", "device_name", "stable_device_id"});
    if (!problem.empty())
        return badRequest(problem);
    const std::string token = body["device_token"].get<std::string>();
    if (!isDeviceToken(token))
        return badRequest("\"device_token\" must be 64 lower-case hexadecimal digits");

    PairingCode* code = findCode(body["code"].get<std::string>());
    if (!code)
        return error(404, "Invalid code", "INVALID_CODE");
    if (code->isUsed)
        return error(409, "Code already used", "CODE_USED");
    if (Clock::now() >= code->expiresAt)
        return error(410, "Code expired", "CODE_EXPIRED");
    const Profile& profile = m_profiles.at(code->profileId);
    // Revoked devices are not counted, so revoking one frees a place. With a limit of 3, the third
    // device pairs and the fourth is refused.
    if (activeDeviceCount(profile.id) >= profile.deviceLimit)
        return error(409, "Device limit reached for this profile", "DEVICE_LIMIT_REACHED");

    code->isUsed = true;
    Device device;
    device.id = nextDeviceId();
    device.memberId = code->memberId;
    device.profileId = profile.id;
    device.token = token;
    device.pairRequest = body;
    // The stored request is shown by snapshot(), which leaves tokens out, so the token must be
    // removed from this copy. Other keys the client sent, even unknown ones, are kept.
    device.pairRequest.erase("device_token");
    device.screenTimeStatus = defaultScreenTimeStatus();
    m_devices[device.id] = device;

    json answer{
        {"device_id", device.id},       {"profile_id", profile.id},
        {"profile_name", profile.name}, {"config_code", profile.configCode},
        {"doh_url", profile.dohUrl},    {"dot_url", profile.dotUrl},
        {"message", "Device paired"},   {"member_type", m_members.at(code->memberId).memberType}};
    if (profile.deviceConfigCode)
        answer["device_config_code"] = *profile.deviceConfigCode;
    if (profile.deviceDohUrl)
        answer["device_doh_url"] = *profile.deviceDohUrl;
    return {200, std::move(answer)};
}

// An unknown id, a revoked device and a wrong token all give nullptr, so the caller cannot tell
// them apart. The pointer leads into m_devices: it stays valid while other devices are added, but
// not once the whole model is replaced or destroyed.
Device* FamilyModel::authenticate(std::int64_t deviceId, const std::string& token) {
    const auto it = m_devices.find(deviceId);
    if (it == m_devices.end() || it->second.isRevoked || token.empty() || it->second.token != token)
        return nullptr;
    return &it->second;
}

// Needs no id, unlike authenticate(). The scan runs in id order, so if several active devices hold
// the same token, the one with the lowest id is returned.
Device* FamilyModel::deviceForToken(const std::string& token) {
    for (auto& [id, device] : m_devices) {
        if (!device.isRevoked && !token.empty() && device.token == token)
            return &device;
    }
    return nullptr;
}

Reply FamilyModel::memberProfile(const Device& device) const {
    const Member& member = m_members.at(device.memberId);
    json body{{"id", member.id}, {"first_name", member.firstName}, {"age_group", member.ageGroup}};
    if (member.familyName)
        body["family_name"] = *member.familyName;
    return {200, std::move(body)};
}

Reply FamilyModel::heartbeat(Device& device, const json& body) {
    if (!body.is_object())
        return badRequest("body must be a JSON object");
    // Any object is accepted, whatever its keys, and replaces the previous beat. A body that is
    // not an object is neither stored nor counted.
    device.lastHeartbeat = body;
    ++device.heartbeatCount;

    json answer{{"status", "ok"}};
    if (!m_nextHeartbeatIn.is_null())
        answer["next_heartbeat_in"] = m_nextHeartbeatIn;
    // value_or() evaluates its argument even when an override is set, so the device's member must
    // exist in either case; addCode() and registerDevice() see to that.
    const json memberType =
        m_memberTypeOverride.value_or(json(m_members.at(device.memberId).memberType));
    if (!memberType.is_null())
        answer["member_type"] = memberType;
    return {200, std::move(answer)};
}

// Any string is taken, and a second upload replaces the first.
Reply FamilyModel::uploadPushToken(Device& device, const json& body) {
    if (const auto problem = checkStringKeys(body, {"push_token"}); !problem.empty())
        return badRequest(problem);
    device.pushToken = body["push_token"].get<std::string>();
    return {200, {{"status", "ok"}}};
}

// Answers 200 even when no token is stored, so the call can be repeated.
Reply FamilyModel::deletePushToken(Device& device) {
    device.pushToken.reset();
    return {200, {{"status", "ok"}}};
}

Reply FamilyModel::screenTimeStatus(const Device& device) const {
    if (!device.screenTimeStatus)
        return error(404, "Screen time not available for this device", "NOT_AVAILABLE");
    return {200, *device.screenTimeStatus};
}

// Ignores the id passed in and takes one above the highest key, which rbegin() gives because the
// map is ordered: 1 in an empty map, 3 after 1 and 2.
std::int64_t FamilyModel::addMember(Member member) {
    member.id = m_members.empty() ? 1 : m_members.rbegin()->first + 1;
    m_members[member.id] = member;
    return member.id;
}

// Numbered separately from members, so a member and a profile can have the same id.
std::int64_t FamilyModel::addProfile(Profile profile) {
    profile.id = m_profiles.empty() ? 1 : m_profiles.rbegin()->first + 1;
    m_profiles[profile.id] = profile;
    return profile.id;
}

// The lowest id, which is the member added first; nullptr in an empty family.
const Member* FamilyModel::firstMember() const {
    return m_members.empty() ? nullptr : &m_members.begin()->second;
}

const Profile* FamilyModel::firstProfile() const {
    return m_profiles.empty() ? nullptr : &m_profiles.begin()->second;
}

const Member* FamilyModel::member(std::int64_t id) const {
    const auto it = m_members.find(id);
    return it == m_members.end() ? nullptr : &it->second;
}

const Profile* FamilyModel::profile(std::int64_t id) const {
    const auto it = m_profiles.find(id);
    return it == m_profiles.end() ? nullptr : &it->second;
}

// Refusing unknown ids here is what lets preview() and pair() look up the code's member and
// profile without checking. A zero or negative validFor stores a code that has already expired: it
// still previews, but pairing answers 410.
std::optional<std::string> FamilyModel::addCode(std::string code, std::int64_t memberId,
                                                std::int64_t profileId, Clock::duration validFor,
                                                bool isUsed) {
    if (!member(memberId) || !profile(profileId))
        return std::nullopt;
    if (code.empty()) {
        // Redraws while the code is taken, so the check that follows can only refuse a code the
        // caller supplied.
        do
            code = randomPairingCode();
        while (findCode(code));
    }
    if (!isPairingCode(code) || findCode(code))
        return std::nullopt;
    m_codes[code] = PairingCode{code, memberId, profileId, Clock::now() + validFor, isUsed};
    return code;
}

// An id held by a revoked device counts as taken, since revoked devices stay in the map. The
// profile's device limit is not applied here, but devices added this way do count towards it in
// pair().
bool FamilyModel::registerDevice(std::int64_t deviceId, const std::string& token,
                                 std::int64_t memberId, std::int64_t profileId) {
    if (deviceId < 1 || token.empty() || m_devices.count(deviceId) || !member(memberId) ||
        !profile(profileId))
        return false;
    Device device;
    device.id = deviceId;
    device.memberId = memberId;
    device.profileId = profileId;
    device.token = token;
    device.screenTimeStatus = defaultScreenTimeStatus();
    m_devices[deviceId] = device;
    return true;
}

// Keeps the entry, so the device still appears in snapshot() and its id is not given out again.
// Revoking a device twice returns true both times.
bool FamilyModel::revoke(std::int64_t deviceId) {
    const auto it = m_devices.find(deviceId);
    if (it == m_devices.end())
        return false;
    it->second.isRevoked = true;
    return true;
}

// An optional holding JSON null is not the same as nullopt: the first answers 200 with a null
// body, the second 404.
bool FamilyModel::setScreenTimeStatus(std::int64_t deviceId, std::optional<json> status) {
    const auto it = m_devices.find(deviceId);
    if (it == m_devices.end())
        return false;
    it->second.screenTimeStatus = std::move(status);
    return true;
}

// Absent optional values are written as null, so rows of one kind have the same keys. A null
// "screen_time_status" can therefore mean a missing record or one set to null.
json FamilyModel::snapshot() const {
    json members = json::array();
    for (const auto& [id, m] : m_members) {
        members.push_back({{"id", id},
                           {"name", m.name},
                           {"first_name", m.firstName},
                           {"family_name", m.familyName ? json(*m.familyName) : json()},
                           {"age_group", m.ageGroup},
                           {"member_type", m.memberType}});
    }
    json profiles = json::array();
    for (const auto& [id, p] : m_profiles) {
        profiles.push_back({{"id", id},
                            {"name", p.name},
                            {"config_code", p.configCode},
                            {"device_limit", p.deviceLimit},
                            {"active_devices", activeDeviceCount(id)}});
    }
    json codes = json::array();
    for (const auto& [text, c] : m_codes) {
        codes.push_back({{"code", text},
                         {"member_id", c.memberId},
                         {"profile_id", c.profileId},
                         {"expires_at", isoTime(c.expiresAt)},
                         {"used", c.isUsed}});
    }
    json devices = json::array();
    for (const auto& [id, d] : m_devices) {
        devices.push_back({{"id", id},
                           {"member_id", d.memberId},
                           {"profile_id", d.profileId},
                           {"pair_request", d.pairRequest},
                           {"revoked", d.isRevoked},
                           {"push_token", d.pushToken ? json(*d.pushToken) : json()},
                           {"screen_time_status", d.screenTimeStatus.value_or(json())},
                           {"heartbeat_count", d.heartbeatCount},
                           {"last_heartbeat", d.lastHeartbeat}});
    }
    return {{"members", members},
            {"profiles", profiles},
            {"codes", codes},
            {"devices", devices},
            {"next_heartbeat_in", m_nextHeartbeatIn}};
}

// The non-const form lets pair() mark the stored code as used. The match is exact, so a code typed
// in lower case is not found.
PairingCode* FamilyModel::findCode(const std::string& code) {
    const auto it = m_codes.find(code);
    return it == m_codes.end() ? nullptr : &it->second;
}

const PairingCode* FamilyModel::findCode(const std::string& code) const {
    const auto it = m_codes.find(code);
    return it == m_codes.end() ? nullptr : &it->second;
}

// Counted afresh on each call, so there is no counter to keep in step with pairing, registering
// and revoking.
int FamilyModel::activeDeviceCount(std::int64_t profileId) const {
    return static_cast<int>(
        std::count_if(m_devices.begin(), m_devices.end(), [&](const auto& entry) {
            return entry.second.profileId == profileId && !entry.second.isRevoked;
        }));
}

// With 7 as the highest id the next is 1001; with 1500 it is 1501. The result is not reserved, so
// the device must be stored before this is called again.
std::int64_t FamilyModel::nextDeviceId() const {
    // Paired devices are numbered from 1001, above any pre-registered id.
    return m_devices.empty() ? 1001 : std::max<std::int64_t>(1001, m_devices.rbegin()->first + 1);
}

} // namespace kindrel::sim
