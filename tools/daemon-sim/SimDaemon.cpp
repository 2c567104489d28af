/*
 * Answers client commands and plays longer operations as timed steps. handleCommand looks up the
 * command name and calls its handler, which either changes m_state at once or queues closures
 * through runSteps and replies before they run. pushStatus broadcasts the record as it stands at
 * that moment, so a change must reach m_state before the push. Steps of several operations can
 * interleave, and the pairing can go away between them, so the protection steps check the
 * configuration again when they run.
 */
#include "SimDaemon.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <map>

namespace kindrel::sim {

namespace {

const json kCommandOk = {{"result", "ok"}};

// A condition the daemon detects by itself: its status field and its two events.
struct Condition {
    const char* name;
    const char* field;
    const char* detectedEvent;
    const char* resolvedEvent;
};

// The name is what setCondition matches and can differ from the status field: "tamper" sets
// "tampered", "tailscale" sets "tailscale_blocking_captive".
constexpr std::array<Condition, 3> kConditions{{
    {"tamper", "tampered", "tamper_detected", "tamper_resolved"},
    {"captive_portal", "captive_portal", "captive_portal_detected", "captive_portal_resolved"},
    {"tailscale", "tailscale_blocking_captive", "tailscale_blocking_captive",
     "tailscale_blocking_resolved"},
}};

// Download progress reported while an update is fetched, as the daemon writes it.
constexpr std::array<const char*, 4> kDownloadProgress{"0.25", "0.5", "0.75", "1.0"};

} // namespace

SimDaemon::SimDaemon(const SimOptions& options, ReceivedLineLog& log, QObject* parent)
    : QObject(parent)
    , m_state(options)
    , m_server(log, [this](const json& command) { return handleCommand(command); })
    , m_stepDelay(options.transitionDelay)
    , m_stableId(options.stableId.toStdString())
    , m_stableIdError(options.stableIdError.toStdString()) {}

json SimDaemon::handleCommand(const json& command) {
    // Built on the first call and shared by all instances; the entries are member pointers,
    // applied to this instance below.
    static const std::map<std::string, Handler> handlers{
        {"status", &SimDaemon::status},
        {"get_stable_device_id", &SimDaemon::stableDeviceId},
        {"enable", &SimDaemon::enable},
        {"disable", &SimDaemon::disable},
        {"configure", &SimDaemon::configure},
        {"clear_credentials", &SimDaemon::clearCredentials},
        {"flush_dns", &SimDaemon::flushDns},
        {"check_update", &SimDaemon::checkUpdate},
        {"install_update", &SimDaemon::installUpdate},
        {"set_auto_install", &SimDaemon::setAutoInstall},
        {"set_update_channel", &SimDaemon::setUpdateChannel},
    };
    const auto name = command.find("command");
    // find also yields end() for JSON that is not an object, so an array or a number gets this
    // reply too.
    if (name == command.end() || !name->is_string())
        return errorReply("Missing command");
    const auto handler = handlers.find(name->get<std::string>());
    if (handler == handlers.end())
        return errorReply("Unknown command: " + name->get<std::string>());
    return (this->*handler->second)(command);
}

void SimDaemon::sendEvent(const std::string& name, json keys) {
    // Written into the local copy after the caller's keys, so the name wins over an "event" key
    // passed in.
    keys["event"] = name;
    m_server.broadcast(keys);
}

bool SimDaemon::setCondition(const std::string& condition, bool active) {
    const auto found = std::find_if(kConditions.begin(), kConditions.end(),
                                    [&](const Condition& c) { return condition == c.name; });
    if (found == kConditions.end())
        return false;
    json fields = {{found->field, active}};
    // Without a captive portal nothing can block signing in to it.
    if (condition == "captive_portal" && !active)
        fields["tailscale_blocking_captive"] = false;
    // Ending "captive_portal" turns two fields false in one merge, but only
    // captive_portal_resolved is sent for it.
    m_state.setFields(fields);
    sendEvent(active ? found->detectedEvent : found->resolvedEvent);
    pushStatus();
    return true;
}

void SimDaemon::revokeDevice() {
    // Steps already queued are not cancelled here. A running transition finds the pairing gone
    // through isConfigured when its next step is due.
    sendEvent("device_revoked");
    m_state.clearCredentials();
    pushStatus();
}

void SimDaemon::changeMemberType(const json& memberType) {
    // A null removes the field from the record, and the event then carries no "detail" key at all
    // instead of a null one.
    m_state.setFields({{"member_type", memberType}});
    sendEvent("member_type_changed",
              memberType.is_null() ? json::object() : json{{"detail", memberType}});
    pushStatus();
}

void SimDaemon::setStableIdAnswer(const std::string& id, const std::string& error) {
    m_stableId = id;
    m_stableIdError = error;
}

json SimDaemon::describe() const {
    json offered = nullptr;
    if (const auto& update = m_state.offeredUpdate())
        offered = {{"version", update->version.toStdString()},
                   {"mandatory", update->mandatory},
                   {"release_notes", update->releaseNotes.toStdString()}};
    // "configuration" can be null while "configured" is true: an initial state given on the
    // command line sets the status fields but stores no "configure" keys.
    return {{"configured", m_state.isConfigured()},
            {"state", m_state.state()},
            {"configuration", m_state.configuration()},
            {"status", m_state.statusRecord()},
            {"offered_update", offered},
            {"subscribers", m_server.subscriberCount()},
            {"listening", m_server.isListening()},
            {"silent", m_server.isSilent()},
            {"held", m_server.heldCount()},
            {"steps_pending", m_stepsPending}};
}

json SimDaemon::status(const json&) {
    return m_state.statusRecord();
}

json SimDaemon::stableDeviceId(const json&) {
    if (!m_stableIdError.empty())
        return errorReply(m_stableIdError);
    return {{"result", "ok"}, {"stable_device_id", m_stableId}};
}

json SimDaemon::enable(const json&) {
    // Checked before an id is taken, so a refused enable does not use one up. disable has no such
    // check and also runs while unconfigured.
    if (!m_state.isConfigured())
        return errorReply("Not configured");
    return startTransition(true);
}

json SimDaemon::disable(const json&) {
    return startTransition(false);
}

// The id is taken now, so the reply can name it before its events exist. With a delay of 300 ms,
// the enabling or disabling event comes after about 300 ms and finishTransition runs after about
// 600 ms.
json SimDaemon::startTransition(bool enable) {
    const std::uint64_t id = m_state.startTransition();
    runSteps({
        [this, enable, id] {
            // isConfigured only looks at the state, so writing "enabling" over "unconfigured"
            // would make a device without a pairing count as configured. The event is sent either
            // way.
            if (m_state.isConfigured())
                m_state.setState(enable ? "enabling" : "disabling");
            sendEvent(enable ? "protection_enabling" : "protection_disabling",
                      {{"transition_id", id}});
        },
        [this, enable, id] { finishTransition(enable, id); },
    });
    return {{"result", "ok"}, {"transition_id", id}};
}

void SimDaemon::finishTransition(bool enable, std::uint64_t id) {
    if (!m_state.isConfigured()) {
        // The pairing went away while the transition ran: nothing can be switched on.
        if (enable)
            sendEvent("protection_error", {{"detail", "Not configured"}, {"transition_id", id}});
        // Reached for a disable as well, which then ends with a status alone and no
        // protection_disabled event.
        pushStatus();
        return;
    }
    m_state.setState(enable ? "enabled" : "disabled");
    m_state.setFields({{"manually_disabled", !enable}});
    // Switching off also ends the detected conditions. Their resolved events are not sent;
    // subscribers learn of it from the status below.
    if (!enable)
        m_state.setFields({{"tampered", false},
                           {"captive_portal", false},
                           {"tailscale_blocking_captive", false}});
    sendEvent(enable ? "protection_enabled" : "protection_disabled", {{"transition_id", id}});
    pushStatus();
}

json SimDaemon::configure(const json& command) {
    if (const auto error = m_state.configure(command))
        return errorReply(*error);
    pushStatus();
    return kCommandOk;
}

json SimDaemon::clearCredentials(const json&) {
    m_state.clearCredentials();
    pushStatus();
    return kCommandOk;
}

json SimDaemon::flushDns(const json&) {
    return kCommandOk;
}

json SimDaemon::checkUpdate(const json&) {
    // Even a single step goes through the timer, so the command is answered before the result is
    // broadcast.
    runSteps({[this] { reportUpdateCheck(); }});
    return kCommandOk;
}

void SimDaemon::reportUpdateCheck() {
    // Must run before the push, since it writes the check times and the update fields that the
    // status carries.
    m_state.recordUpdateCheck();
    if (const auto& update = m_state.offeredUpdate())
        sendEvent("update_available",
                  {{"detail", update->version.toStdString()}, {"mandatory", update->mandatory}});
    else
        sendEvent("update_up_to_date");
    pushStatus();
}

json SimDaemon::installUpdate(const json&) {
    if (!m_state.offeredUpdate())
        return errorReply("No update available");
    // Copied into the later step, because the offer in m_state can be replaced or reset before
    // that step runs.
    const std::string version = m_state.offeredUpdate()->version.toStdString();
    std::vector<std::function<void()>> steps;
    // Four download steps and the three below make seven, so at 300 ms each the last one is due
    // after about 2100 ms. The download steps send events only; the status is pushed from
    // "ready_to_install" on.
    for (const char* progress : kDownloadProgress) {
        steps.push_back([this, progress] {
            m_state.setFields({{"update_status", "downloading"}});
            sendEvent("update_downloading", {{"detail", progress}});
        });
    }
    steps.push_back([this, version] {
        m_state.setFields({{"update_status", "ready_to_install"}});
        sendEvent("update_ready", {{"detail", version}});
        pushStatus();
    });
    steps.push_back([this] {
        m_state.setFields({{"update_status", "installing"}});
        sendEvent("update_installing");
        pushStatus();
    });
    steps.push_back([this] {
        // Drops the offer and records a new check, which is why the closing event is the same as
        // for a check that finds nothing.
        m_state.recordUpdateInstalled();
        sendEvent("update_up_to_date");
        pushStatus();
    });
    runSteps(std::move(steps));
    return kCommandOk;
}

json SimDaemon::setAutoInstall(const json& command) {
    const auto value = command.find("autoInstall");
    // Only a JSON boolean passes; the string "true" is refused.
    if (value == command.end() || !value->is_boolean())
        return errorReply("Missing autoInstall");
    m_state.setFields({{"auto_install", *value}});
    pushStatus();
    return kCommandOk;
}

json SimDaemon::setUpdateChannel(const json& command) {
    const auto channel = command.find("channel");
    if (channel == command.end() || !channel->is_string() || channel->get<std::string>().empty())
        return errorReply("Missing channel");
    m_state.setFields({{"update_channel", *channel}});
    pushStatus();
    return kCommandOk;
}

// All timers are started together, each with a multiple of the delay: three steps at 300 ms are
// due after 300, 600 and 900 ms. A second call does not wait for the first, so their steps can
// interleave.
void SimDaemon::runSteps(std::vector<std::function<void()>> steps) {
    m_stepsPending += static_cast<int>(steps.size());
    // Passing this as the context object drops the outstanding timers when the daemon is
    // destroyed, so a step cannot run on a dead object.
    for (std::size_t i = 0; i < steps.size(); ++i)
        QTimer::singleShot(m_stepDelay * static_cast<int>(i + 1), this,
                           [this, step = std::move(steps[i])] {
                               // Counted down before the step runs, so a count read from within
                               // the step no longer includes it.
                               --m_stepsPending;
                               step();
                           });
}

} // namespace kindrel::sim
