#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kindrel::sim {

using json = nlohmann::json;
using Clock = std::chrono::system_clock;

// What the simulated backend answers: an HTTP status and a JSON body.
struct Reply {
    int status = 200;
    json body = json::object();
};

struct Member {
    std::int64_t id = 0;
    std::string name;
    std::string firstName;
    std::optional<std::string> familyName;
    std::string ageGroup;
    std::string memberType;
};

struct Profile {
    std::int64_t id = 0;
    std::string name;
    std::string configCode;
    std::string dohUrl;
    std::string dotUrl;
    std::optional<std::string> deviceConfigCode;
    std::optional<std::string> deviceDohUrl;
    int deviceLimit = 5;
};

struct PairingCode {
    std::string code;
    std::int64_t memberId = 0;
    std::int64_t profileId = 0;
    Clock::time_point expiresAt;
    bool isUsed = false;
};

struct Device {
    std::int64_t id = 0;
    std::int64_t memberId = 0;
    std::int64_t profileId = 0;
    std::string token;
    json pairRequest = json::object(); // the pair body minus the token: name, platform, versions
    bool isRevoked = false;
    std::optional<std::string> pushToken;
    std::optional<json> screenTimeStatus; // absent: the endpoint answers 404
    json lastHeartbeat;                   // null until the first beat
    int heartbeatCount = 0;
};

// A profile with the filtering addresses derived from its configuration code.
Profile makeProfile(const std::string& name, const std::string& configCode, int deviceLimit);

// The characters a pairing code is made of: capitals without I, L and O, digits 2 to 9.
inline constexpr std::string_view pairingCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
bool isPairingCode(const std::string& code);
std::string randomPairingCode();

// The in-memory family behind the simulated backend: members, profiles, pairing codes and
// the devices paired through them. Every backend operation takes what the HTTP layer has
// already parsed and answers with a Reply; the control operations change the family.
class FamilyModel {
public:
    // Backend operations. The device-authenticated ones take the device found by
    // authenticate() or deviceForToken().
    Reply preview(const json& body) const;
    Reply pair(const json& body);
    Device* authenticate(std::int64_t deviceId, const std::string& token);
    Device* deviceForToken(const std::string& token);
    Reply memberProfile(const Device& device) const;
    Reply heartbeat(Device& device, const json& body);
    Reply uploadPushToken(Device& device, const json& body);
    Reply deletePushToken(Device& device);
    Reply screenTimeStatus(const Device& device) const;

    // Family set-up.
    std::int64_t addMember(Member member);
    std::int64_t addProfile(Profile profile);
    const Member* firstMember() const;
    const Profile* firstProfile() const;
    const Member* member(std::int64_t id) const;
    const Profile* profile(std::int64_t id) const;
    // Adds a code for a member and a profile; an empty code draws a fresh random one.
    // Returns the code, or nullopt when it is malformed or already taken.
    std::optional<std::string> addCode(std::string code, std::int64_t memberId,
                                       std::int64_t profileId, Clock::duration validFor,
                                       bool isUsed);
    // Registers a device as if it had paired; false when the id is taken or unknown ids given.
    bool registerDevice(std::int64_t deviceId, const std::string& token, std::int64_t memberId,
                        std::int64_t profileId);
    bool revoke(std::int64_t deviceId);
    // Replaces a device's screen-time record; nullopt makes the endpoint answer 404.
    bool setScreenTimeStatus(std::int64_t deviceId, std::optional<json> status);

    // What the heartbeat answers. "next_heartbeat_in" is sent as given (tests may send a
    // fraction or a string); null leaves it out. Without an override "member_type" is the
    // device's member type; an override of null leaves it out.
    void setNextHeartbeatIn(json value) { m_nextHeartbeatIn = std::move(value); }
    void setMemberTypeOverride(std::optional<json> value) {
        m_memberTypeOverride = std::move(value);
    }

    // The whole family as JSON for the control interface (device tokens left out).
    json snapshot() const;

private:
    PairingCode* findCode(const std::string& code);
    const PairingCode* findCode(const std::string& code) const;
    int activeDeviceCount(std::int64_t profileId) const;
    std::int64_t nextDeviceId() const;

    std::map<std::int64_t, Member> m_members;
    std::map<std::int64_t, Profile> m_profiles;
    std::map<std::string, PairingCode> m_codes;
    std::map<std::int64_t, Device> m_devices;
    json m_nextHeartbeatIn = 60;
    std::optional<json> m_memberTypeOverride;
};

// The record a freshly paired device starts with: no block, no pause, no limit.
json defaultScreenTimeStatus();

} // namespace kindrel::sim
