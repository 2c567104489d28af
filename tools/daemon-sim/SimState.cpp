/*
 * Keeps the daemon's status record as a JSON object and applies pairings, transitions and update
 * checks to it. Changes are written straight into m_fields, and statusRecord copies that object
 * and adds the uptime. Whether the device counts as configured follows from the "state" field
 * alone, not from the stored configuration. The update offer lives in m_update, and
 * recordUpdateCheck has to run before a changed offer shows in the status.
 */
#include "SimState.h"

#include <array>
#include <utility>

namespace kindrel::sim {

namespace {

// How often the simulated daemon would look for updates on its own.
constexpr std::chrono::hours kUpdateCheckInterval{6};

std::int64_t secondsSinceEpoch(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// An empty value is expressed by leaving the key out, so the status never carries an empty string
// from here.
void setOrErase(json& object, const char* key, const QString& value) {
    if (value.isEmpty())
        object.erase(key);
    else
        object[key] = value.toStdString();
}

struct ConfigureKey {
    const char* name;
    bool required;
    bool isInteger;
};

constexpr std::array<ConfigureKey, 10> kConfigureKeys{{
    {"configCode", true, false},
    {"deviceId", true, true},
    {"deviceToken", true, false},
    {"server", true, false},
    {"apiBase", true, false},
    {"profileName", true, false},
    {"memberType", false, false},
    {"stableDeviceId", false, false},
    {"deviceConfigCode", false, false},
    {"deviceDohUrl", false, false},
}};

// Reports the first problem in table order. Null counts as missing, so it is accepted for optional
// keys. A deviceId of "7" gives "Invalid deviceId", since a string is not an integer. Keys outside
// the table are not checked.
std::optional<std::string> configureError(const json& command) {
    for (const auto& key : kConfigureKeys) {
        const auto found = command.find(key.name);
        if (found == command.end() || found->is_null()) {
            if (key.required)
                return std::string("Missing ") + key.name;
            continue;
        }
        if (key.isInteger ? !found->is_number_integer() : !found->is_string())
            return std::string("Invalid ") + key.name;
    }
    return std::nullopt;
}

} // namespace

SimState::SimState(const SimOptions& options)
    : m_nextTransitionId(options.firstTransitionId) {
    m_fields = {{"state", "unconfigured"},
                {"tampered", false},
                {"manually_disabled", false},
                {"captive_portal", false},
                {"tailscale_blocking_captive", false},
                {"update_channel", options.updateChannel.toStdString()},
                {"auto_install", options.autoInstall},
                {"update_mandatory", false}};
    // Goes through setState although "state" is already there, because that also fills in
    // "dns_active" and, for "enabled", the heartbeat.
    setState(options.state.toStdString());
    setOrErase(m_fields, "config_code", options.configCode);
    setOrErase(m_fields, "profile_name", options.profileName);
    setOrErase(m_fields, "member_type", options.memberType);
    setOrErase(m_fields, "server", options.server);
    m_update = options.update;
    // Needs m_update to be set, as it derives the update fields from it.
    recordUpdateCheck();
}

json SimState::statusRecord() const {
    // Works on a copy, so the uptime never becomes a stored field. The steady clock keeps it
    // independent of changes to the system time.
    json record = m_fields;
    const auto uptime = std::chrono::steady_clock::now() - m_started;
    record["uptime_secs"] = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(uptime).count());
    return record;
}

std::string SimState::state() const {
    const auto found = m_fields.find("state");
    // Scripts can remove the field or give it another type. The result is then empty, which
    // isConfigured treats as configured.
    return found != m_fields.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
}

void SimState::setState(const std::string& state) {
    m_fields["state"] = state;
    // True for "enabled" only, so "enabling" and "disabling" report false. The heartbeat keeps its
    // last value when protection goes off.
    m_fields["dns_active"] = state == "enabled";
    if (state == "enabled")
        m_fields["last_heartbeat"] = secondsSinceEpoch(std::chrono::system_clock::now());
}

void SimState::setFields(const json& fields) {
    // fields must be an object, because a merge patch of another type replaces the whole record.
    // For example, {"tampered": true, "server": null} sets one field and removes the other.
    // Setting "state" this way leaves "dns_active" as it was.
    m_fields.merge_patch(fields);
}

std::optional<std::string> SimState::configure(const json& command) {
    // Nothing is changed before this check passes, so a refused command leaves the earlier pairing
    // intact.
    if (auto error = configureError(command))
        return error;
    m_configuration = command;
    m_configuration.erase("command");
    // Only a first pairing starts out disabled; pairing again while "enabled" keeps protection on.
    if (!isConfigured())
        setState("disabled");
    m_fields["manually_disabled"] = false;
    m_fields["config_code"] = command["configCode"];
    m_fields["profile_name"] = command["profileName"];
    m_fields["server"] = command["server"];
    // Indexing a const object requires the key to exist, hence contains first. The keys read above
    // were guaranteed by configureError.
    if (command.contains("memberType") && !command["memberType"].is_null())
        m_fields["member_type"] = command["memberType"];
    else
        m_fields.erase("member_type");
    return std::nullopt;
}

// Touches only the pairing: detected conditions, update fields and the last transition id stay in
// the record.
void SimState::clearCredentials() {
    m_configuration = nullptr;
    setState("unconfigured");
    m_fields["manually_disabled"] = false;
    for (const char* key : {"config_code", "profile_name", "member_type", "server"})
        m_fields.erase(key);
}

std::uint64_t SimState::startTransition() {
    // Returns the current value and then advances: starting at 1 gives 1, 2, 3. After the largest
    // 64-bit value the counter wraps to 0.
    const std::uint64_t id = m_nextTransitionId++;
    m_fields["transition_id"] = id;
    return id;
}

void SimState::recordUpdateCheck() {
    const auto now = std::chrono::system_clock::now();
    m_fields["last_update_check"] = secondsSinceEpoch(now);
    // Six hours are 21600 seconds, so a check at 1000 announces the next one at 22600. The value
    // is only reported; no timer is started here.
    m_fields["next_update_check"] = secondsSinceEpoch(now + kUpdateCheckInterval);
    if (!m_update) {
        m_fields["update_status"] = "up_to_date";
        m_fields["update_mandatory"] = false;
        // Remove what an earlier offer left behind, or the status would show a version next to
        // "up_to_date".
        m_fields.erase("update_available");
        m_fields.erase("update_release_notes");
        return;
    }
    m_fields["update_status"] = "available";
    m_fields["update_available"] = m_update->version.toStdString();
    m_fields["update_mandatory"] = m_update->mandatory;
    setOrErase(m_fields, "update_release_notes", m_update->releaseNotes);
}

void SimState::recordUpdateInstalled() {
    // Reset first, so that the check below takes the branch without an offer.
    m_update.reset();
    recordUpdateCheck();
}

} // namespace kindrel::sim
