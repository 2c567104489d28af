/*
 * Computes what the application shows of the daemon, and which follow-up work that causes, from
 * status records, events, connection changes and command outcomes. Each function that returns a
 * Step starts from a copy of the given state with empty effects, so a field it does not assign
 * carries over unchanged. A status record overwrites most of the state, while event() routes a
 * single event by name to a helper that edits only the fields it concerns. Nothing is remembered
 * between calls: the caller must pass the returned state back in, and supply the active transition
 * id and the pairing facts with each event.
 */
#include "daemon/DaemonStateSteps.h"

#include "daemon/DaemonClientTiming.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kindrel::DaemonStateSteps {

namespace {

LogLine info(QString text) {
    return {LogLevel::Info, std::move(text)};
}

LogLine error(QString text) {
    return {LogLevel::Error, std::move(text)};
}

// The states in which a transition is under way; they leave isEnabled as it is.
bool isTransitional(const QString& state) {
    return state == QLatin1String("enabling") || state == QLatin1String("disabling") ||
           state == QLatin1String("switching_server");
}

// Sets the text and the loading flag together, so a state found in the table cannot leave a
// spinner from an earlier one. A state outside the table is never loading: "unconfigured" gets a
// text that depends on the application's own pairing, and an unknown name is shown as the daemon
// sent it.
void showStatusText(DaemonState& state, const QString& daemonState, bool isAppPaired) {
    struct Shown {
        const char* state;
        const char* text;
        bool isLoading;
    };
    static constexpr std::array<Shown, 5> shown{{
        {"enabled", "Protected", false},
        {"disabled", "Disabled", false},
        {"enabling", "Enabling...", true},
        {"disabling", "Disabling...", true},
        {"switching_server", "Switching server...", true},
    }};
    for (const Shown& entry : shown) {
        if (daemonState == QLatin1String(entry.state)) {
            state.status = QString::fromLatin1(entry.text);
            state.isLoading = entry.isLoading;
            return;
        }
    }
    if (daemonState == QLatin1String("unconfigured"))
        state.status =
            isAppPaired ? QStringLiteral("Reconnecting...") : QStringLiteral("Not paired");
    else
        state.status = daemonState;
    state.isLoading = false;
}

// Shared by the paths on which these three flags can no longer be relied on: protection turned
// off, the connection lost, a failed status query and cleared credentials.
void clearConditions(DaemonState& state) {
    state.isTampered = false;
    state.isCaptivePortal = false;
    state.isTailscaleBlockingCaptive = false;
}

// Drops what the daemon published about the pairing, with the stored member type, and shows
// statusText.
void forgetPairing(Step& step, const QString& statusText) {
    DaemonState& state = step.state;
    state.isEnabled = false;
    state.isConfigured = false;
    state.profileName.reset();
    state.memberType.reset();
    state.configCode.reset();
    state.status = statusText;
    // An engaged write holding no value removes the stored member type. Leaving memberTypeWrite
    // itself empty would mean no write at all, and the old type would stay in the preferences.
    step.effects.memberTypeWrite = MemberTypeWrite{};
}

// A download progress detail: the whole text is one finite decimal number, nothing around it.
std::optional<double> readProgress(const QString& detail) {
    const QByteArray text = detail.toUtf8();
    double value = 0;
    const char* end = text.constData() + text.size();
    const auto [stop, failure] = std::from_chars(text.constData(), end, value);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "42.5" gives 42.5, while "42%" stops before the percent sign and is rejected. It also
    // accepts "inf" and "nan", which is why the value must be tested for being finite.
    if (text.isEmpty() || failure != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The daemon reports that the backend has removed this computer. Accepted only for the pairing
// the application holds now.
void deviceRevoked(Step& step, const EventContext& context) {
    const DaemonState& state = step.state;
    // Either side knowing of a pairing is enough to go on; the event is ignored only when both the
    // shown state and the application are unpaired.
    if (!state.isConfigured && !context.isAppPaired) {
        step.effects.logs.append(info(QStringLiteral("Ignoring device_revoked (not paired)")));
        return;
    }
    // The codes are compared only when both are known. If either is missing the revocation is
    // accepted, so a daemon that has not published its code can still revoke the pairing.
    if (state.configCode && context.storedConfigCode &&
        *state.configCode != *context.storedConfigCode) {
        step.effects.logs.append(
            info(QStringLiteral("Ignoring device_revoked from old config %1 (current: %2)")
                     .arg(*state.configCode, *context.storedConfigCode)));
        return;
    }
    forgetPairing(step, QStringLiteral("Device revoked"));
    step.effects.postsDeviceRevoked = true;
}

bool isProtectionEvent(const QString& event) {
    static const std::array<QLatin1String, 5> names{
        QLatin1String("protection_enabling"), QLatin1String("protection_disabling"),
        QLatin1String("protection_enabled"), QLatin1String("protection_disabled"),
        QLatin1String("protection_error")};
    return std::find(names.begin(), names.end(), event) != names.end();
}

// A completion event belongs to the transition in flight unless both ids are known and differ.
bool acceptsCompletion(Step& step, const QString& event, std::optional<std::uint64_t> eventId,
                       std::optional<std::uint64_t> activeId) {
    // With event id 4 and active id 5 the event is refused, so a late completion of an earlier
    // request cannot end the newer one. With either id missing there is nothing to compare and the
    // event counts.
    if (!eventId || !activeId || *eventId == *activeId)
        return true;
    step.effects.logs.append(info(QStringLiteral("Ignoring stale %1 (tid %2, active %3)")
                                      .arg(event)
                                      .arg(*eventId)
                                      .arg(*activeId)));
    return false;
}

// The two starting events only change the text and the loading flag, without an id check and
// without ending anything. The other three must pass acceptsCompletion before they touch the
// state; a refused one leaves its log line as the sole result.
void protectionEvent(Step& step, const QString& event, const DaemonEvent& record,
                     std::optional<std::uint64_t> activeId) {
    DaemonState& state = step.state;
    if (event == QLatin1String("protection_enabling") ||
        event == QLatin1String("protection_disabling")) {
        state.isLoading = true;
        state.status = event == QLatin1String("protection_enabling")
                           ? QStringLiteral("Enabling...")
                           : QStringLiteral("Disabling...");
        return;
    }
    if (!acceptsCompletion(step, event, record.transitionId, activeId))
        return;
    step.effects.finishesTransition = true;
    state.isLoading = false;
    if (event == QLatin1String("protection_enabled")) {
        state.isEnabled = true;
        state.isManuallyDisabled = false;
        state.status = QStringLiteral("Protected");
    } else if (event == QLatin1String("protection_disabled")) {
        state.isEnabled = false;
        state.isManuallyDisabled = true;
        clearConditions(state);
        state.status = QStringLiteral("Disabled");
    } else { // protection_error
        step.effects.logs.append(
            error(QStringLiteral("Protection operation failed: %1")
                      .arg(record.detail.value_or(QStringLiteral("unknown")))));
        // An error says nothing about whether protection is on, so isEnabled and the status text
        // stay as they were, possibly still "Enabling...", until the status query brings the
        // daemon's actual state.
        step.effects.refreshesStatus = true;
    }
}

// The tamper, captive-portal and Tailscale conditions; unknown names change nothing.
void conditionEvent(DaemonState& state, const QString& event) {
    struct Condition {
        const char* event;
        bool DaemonState::*flag;
        bool value;
    };
    static const std::array<Condition, 7> conditions{{
        {"tamper_detected", &DaemonState::isTampered, true},
        {"tamper_resolved", &DaemonState::isTampered, false},
        {"captive_portal_detected", &DaemonState::isCaptivePortal, true},
        {"captive_portal_resolved", &DaemonState::isCaptivePortal, false},
        {"captive_portal_resolved", &DaemonState::isTailscaleBlockingCaptive, false},
        {"tailscale_blocking_captive", &DaemonState::isTailscaleBlockingCaptive, true},
        {"tailscale_blocking_resolved", &DaemonState::isTailscaleBlockingCaptive, false},
    }};
    // The loop must run through the whole table after a match, because "captive_portal_resolved"
    // has two entries: it clears the portal flag and the Tailscale flag that depends on it.
    for (const Condition& condition : conditions) {
        if (event == QLatin1String(condition.event))
            state.*condition.flag = condition.value;
    }
}

// Moves the update fields from one lifecycle stage to the next. A name with the update_ prefix
// that matches no branch changes nothing.
void updateEvent(Step& step, const QString& event, const DaemonEvent& record) {
    DaemonState& state = step.state;
    const std::optional<QString>& detail = record.detail;
    if (event == QLatin1String("update_up_to_date")) {
        state.isUpToDate = true;
        state.updateLifecycle = UpdateLifecycle::upToDate;
        state.isUpdateMandatory = false;
        state.updateAvailable.reset();
        state.updateProgress.reset();
        state.isUpdating = false;
        // isUpToDate is a passing notice: this effect starts the wait that ends in
        // upToDateDisplayEnded, which clears the flag and leaves the lifecycle at upToDate.
        step.effects.startsUpToDateReset = true;
    } else if (event == QLatin1String("update_available")) {
        state.updateAvailable = detail;
        state.updateLifecycle = UpdateLifecycle::available;
        state.updateProgress.reset();
        state.isUpdating = false;
        state.isUpToDate = false;
        // An event without the mandatory field keeps the earlier value, unlike a status record,
        // where its absence means false.
        if (record.mandatory)
            state.isUpdateMandatory = *record.mandatory;
    } else if (event == QLatin1String("update_downloading")) {
        state.updateLifecycle = UpdateLifecycle::downloading;
        // A missing or unreadable detail keeps the last progress, so one bad event does not make
        // the shown progress vanish.
        if (const auto progress = detail ? readProgress(*detail) : std::nullopt)
            state.updateProgress = progress;
    } else if (event == QLatin1String("update_ready")) {
        // The version announced by update_available survives when this event does not repeat it.
        if (detail)
            state.updateAvailable = detail;
        state.updateLifecycle = UpdateLifecycle::readyToInstall;
        state.updateProgress.reset();
    } else if (event == QLatin1String("update_installing")) {
        state.updateLifecycle = UpdateLifecycle::installing;
        state.isUpdating = true;
        state.updateProgress.reset();
    } else if (event == QLatin1String("update_failed")) {
        state.updateLifecycle = UpdateLifecycle::failed;
        state.isUpdating = false;
        state.updateProgress.reset();
        step.effects.logs.append(error(
            QStringLiteral("Update failed: %1").arg(detail.value_or(QStringLiteral("unknown")))));
    }
}

} // namespace

// Unlike an event, a record is taken as complete: an optional field it omits falls back to a
// default or to none instead of keeping the old value. Exceptions are isUpToDate, which is not
// touched here, and isEnabled, isUpdating and updateProgress, which change only under the
// conditions below.
Step status(const DaemonState& state, const DaemonStatus& record, bool isAppPaired) {
    Step step{state, {}};
    DaemonState& next = step.state;
    next.isConfigured = record.state != QLatin1String("unconfigured");
    // During "disabling", for example, isEnabled keeps its value from before; it turns false once
    // a record with "disabled" or another settled state arrives.
    if (!isTransitional(record.state))
        next.isEnabled = record.state == QLatin1String("enabled");
    next.isTampered = record.tampered.value_or(false);
    next.isManuallyDisabled = record.manuallyDisabled.value_or(false);
    next.isCaptivePortal = record.captivePortal.value_or(false);
    next.isTailscaleBlockingCaptive = record.tailscaleBlockingCaptive.value_or(false);
    next.profileName = record.profileName;
    next.memberType = record.memberType;
    // A record without a member type clears the shown one but leaves the stored one alone. Removal
    // from the preferences is left to member_type_changed without a detail and to forgetPairing.
    if (record.memberType)
        step.effects.memberTypeWrite = MemberTypeWrite{record.memberType};
    next.configCode = record.configCode;
    next.updateAvailable = record.updateAvailable;
    next.updateChannel = record.updateChannel.value_or(QStringLiteral("stable"));
    next.updateLifecycle = updateLifecycleFromRaw(record.updateStatus);
    next.updateReleaseNotes = record.updateReleaseNotes;
    next.lastUpdateCheck = record.lastUpdateCheck;
    next.nextUpdateCheck = record.nextUpdateCheck;
    next.autoInstall = record.autoInstall.value_or(true);
    next.isUpdateMandatory = record.updateMandatory.value_or(false);
    if (next.updateLifecycle == UpdateLifecycle::installing)
        next.isUpdating = true;
    // Must follow the lifecycle check above: with no update on offer, isUpdating ends up false
    // even if the lifecycle says installing. While an update is offered, the progress gathered
    // from download events is kept, since a record does not supply it.
    if (!record.updateAvailable) {
        next.isUpdating = false;
        next.updateProgress.reset();
    }
    showStatusText(next, record.state, isAppPaired);
    return step;
}

// event() uses this same test to route to deviceRevoked, so the events for which the caller
// fetches the pairing facts and those that are judged by them cannot drift apart.
bool needsPairingFacts(const QString& event) {
    return event == QLatin1String("device_revoked");
}

LogLine dispatchLine(const DaemonEvent& record) {
    const QString none = QStringLiteral("none");
    // The three texts go into one arg() call, which substitutes them at once. With chained calls,
    // a detail containing "%3" would itself be taken as a place marker.
    return info(QStringLiteral("Event: %1 detail: %2 tid: %3")
                    .arg(record.event.value_or(QString()), record.detail.value_or(none),
                         record.transitionId ? QString::number(*record.transitionId) : none));
}

// The final branch takes every name not matched before it, and conditionEvent ignores those it
// does not know, so an unfamiliar event yields an unchanged state and no effects.
Step event(const DaemonState& state, const DaemonEvent& record, const EventContext& context) {
    Step step{state, {}};
    const QString name = record.event.value_or(QString());

    if (needsPairingFacts(name))
        deviceRevoked(step, context);
    else if (isProtectionEvent(name))
        protectionEvent(step, name, record, context.activeTransitionId);
    else if (name == QLatin1String("config_changed"))
        step.effects.logs.append(
            info(QStringLiteral("Config changed remotely, DNS cache flushed by daemon")));
    else if (name == QLatin1String("member_type_changed")) {
        // The state and the store get the same value here: an event without a detail clears the
        // shown type and removes the stored one.
        step.state.memberType = record.detail;
        step.effects.memberTypeWrite = MemberTypeWrite{record.detail};
        step.effects.logs.append(info(QStringLiteral("Member type changed to: %1")
                                          .arg(record.detail.value_or(QStringLiteral("unknown")))));
    } else if (name == QLatin1String("daemon_ready"))
        step.effects.logs.append(info(QStringLiteral("Daemon ready")));
    else if (name.startsWith(QLatin1String("update_")))
        updateEvent(step, name, record);
    else
        conditionEvent(step.state, name);
    return step;
}

Step upToDateDisplayEnded(const DaemonState& state) {
    Step step{state, {}};
    step.state.isUpToDate = false;
    return step;
}

Step subscribed(const DaemonState& state) {
    Step step{state, {}};
    step.state.status = QStringLiteral("Connected");
    step.effects.logs.append(info(QStringLiteral("Connected to daemon")));
    return step;
}

Step subscriptionFailed(const DaemonState& state) {
    Step step{state, {}};
    step.state.status = QStringLiteral("Daemon not running");
    return step;
}

// The completion event of a transition in flight can no longer arrive over this connection, so the
// transition is ended here and the loading flag dropped. isEnabled and the pairing fields keep
// their last known values.
Step disconnected(const DaemonState& state) {
    Step step{state, {}};
    step.state.isLoading = false;
    clearConditions(step.state);
    step.state.status = QStringLiteral("Disconnected");
    step.effects.finishesTransition = true;
    return step;
}

Step statusQueryFailed(const DaemonState& state, const QString& error) {
    Step step{state, {}};
    // The parameter named error hides the helper of that name, hence the qualified call.
    step.effects.logs.append(
        DaemonStateSteps::error(QStringLiteral("Status query failed: %1").arg(error)));
    step.state.status = QStringLiteral("Daemon unavailable");
    clearConditions(step.state);
    return step;
}

// A wait of 4 s is followed by 8 s, and doubling stops at the maximum. The current wait must be
// above zero, since zero doubled stays zero and the attempts would follow each other without a
// pause.
std::chrono::seconds nextReconnectDelay(std::chrono::seconds current) {
    return std::min(2 * current, DaemonClientTiming::kMaxReconnectDelay);
}

// isEnabled is left alone, as a request is not yet a result. The caller has to keep the status
// text from before this step, because transitionRefused needs it as previousStatus.
Step transitionRequested(const DaemonState& state, const QString& statusText) {
    Step step{state, {}};
    step.state.isLoading = true;
    step.state.status = statusText;
    return step;
}

Step transitionRefused(const DaemonState& state, const QString& statusText,
                       const QString& previousStatus) {
    Step step{state, {}};
    step.state.isLoading = false;
    // If "Protected" became "Disabling..." and the daemon refuses, "Protected" returns. If the
    // text has become "Disconnected" in the meantime, that newer text stays.
    if (state.status == statusText)
        step.state.status = previousStatus;
    return step;
}

// Without a completion event the outcome is unknown, so isEnabled and the text are not guessed at;
// the requested status query settles both.
Step safetyTimedOut(const DaemonState& state) {
    Step step{state, {}};
    step.effects.logs.append(
        error(QStringLiteral("Safety timeout: no completion event received in 45s")));
    step.effects.finishesTransition = true;
    step.effects.refreshesStatus = true;
    step.state.isLoading = false;
    return step;
}

// With no member type given, the shown one is cleared but the stored one is not written. isEnabled
// and the status text wait for the daemon to report them.
Step configured(const DaemonState& state, const QString& profileName,
                const std::optional<QString>& memberType) {
    Step step{state, {}};
    step.state.isConfigured = true;
    step.state.profileName = profileName;
    step.state.memberType = memberType;
    if (memberType)
        step.effects.memberTypeWrite = MemberTypeWrite{memberType};
    return step;
}

// forgetPairing covers the pairing fields and the stored member type; the rest puts the conditions
// and update fields back to the values a status record without them would give, and also drops the
// isUpToDate notice. isLoading is not reset and finishesTransition not set, so a running
// transition still ends by its own event or time-out.
Step credentialsCleared(const DaemonState& state) {
    Step step{state, {}};
    forgetPairing(step, QStringLiteral("Not paired"));
    DaemonState& next = step.state;
    next.isManuallyDisabled = false;
    clearConditions(next);
    next.updateAvailable.reset();
    next.updateProgress.reset();
    next.isUpdating = false;
    next.isUpToDate = false;
    next.updateLifecycle = UpdateLifecycle::unknown;
    next.updateReleaseNotes.reset();
    next.lastUpdateCheck.reset();
    next.nextUpdateCheck.reset();
    next.autoInstall = true;
    next.isUpdateMandatory = false;
    step.effects.clearsCache = true;
    return step;
}

} // namespace kindrel::DaemonStateSteps
