/*
 * Turns the events the daemon pushes into changes of the client's fields. An event is logged, then
 * routed by name to one handler: protection names go to the transition code, names starting with
 * "update_" to the update handler, and names no other branch claims to a table of conditions.
 * Those handlers run inside a batch opened by the dispatcher and need none of their own. A
 * revocation is checked against the current pairing first and publishes its changes itself,
 * because the rest of the application is notified right after.
 */
#include "daemon/DaemonClient.h"

#include "credentials/KeychainManager.h"
#include "daemon/DaemonClientHooks.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/TimeScale.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kindrel {

using namespace DaemonClientTiming;

namespace {

// Matches whole names rather than a prefix, because the last branch of handleProtectionEvent takes
// whatever is left as "protection_error". An unknown "protection_" name therefore ends in
// handleConditionEvent and changes nothing.
bool isProtectionEvent(const QString& event) {
    static const std::array<QLatin1String, 5> names{
        QLatin1String("protection_enabling"), QLatin1String("protection_disabling"),
        QLatin1String("protection_enabled"), QLatin1String("protection_disabled"),
        QLatin1String("protection_error")};
    return std::find(names.begin(), names.end(), event) != names.end();
}

// A download progress detail: the whole text is one finite decimal number, nothing around it.
std::optional<double> readProgress(const QString& detail) {
    const QByteArray text = detail.toUtf8();
    double value = 0;
    // from_chars ignores the locale, so the decimal mark is a dot on every system. It works on raw
    // pointers, which is why the UTF-8 bytes are kept in a local.
    const char* end = text.constData() + text.size();
    const auto [stop, error] = std::from_chars(text.constData(), end, value);
    // "42.5" passes. "42.5%" stops before the end, " 42" fails because leading blanks are not
    // skipped, and "inf" parses but is not finite.
    if (text.isEmpty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

void DaemonClient::handleEvent(const QString& event, const std::optional<QString>& detail,
                               std::optional<std::uint64_t> transitionId,
                               std::optional<bool> mandatory) {
    const QString none = QStringLiteral("none");
    log::daemonClient.info(QStringLiteral("Event: %1 detail: %2 tid: %3")
                               .arg(event, detail.value_or(none),
                                    transitionId ? QString::number(*transitionId) : none));

    // Must stay ahead of the batch below: inside it, the changes would still be held back when
    // handleDeviceRevoked posts its notification.
    if (event == QLatin1String("device_revoked")) {
        handleDeviceRevoked();
        return;
    }
    // Observers hear of the event's changes once, after all of them.
    const auto published = m_changes.batch();
    if (isProtectionEvent(event))
        handleProtectionEvent(event, detail, transitionId);
    else if (event == QLatin1String("config_changed"))
        log::daemonClient.info(
            QStringLiteral("Config changed remotely, DNS cache flushed by daemon"));
    else if (event == QLatin1String("member_type_changed"))
        handleMemberTypeChanged(detail);
    else if (event == QLatin1String("daemon_ready"))
        log::daemonClient.info(QStringLiteral("Daemon ready"));
    else if (event.startsWith(QLatin1String("update_")))
        handleUpdateEvent(event, detail, mandatory);
    else
        handleConditionEvent(event);
}

// The tamper, captive-portal and Tailscale conditions; unknown names change nothing.
void DaemonClient::handleConditionEvent(const QString& event) {
    // One row sets one flag, through a pointer to member, to a fixed value.
    struct Condition {
        const char* event;
        bool DaemonClient::*flag;
        bool value;
    };
    static const std::array<Condition, 7> conditions{{
        {"tamper_detected", &DaemonClient::m_isTampered, true},
        {"tamper_resolved", &DaemonClient::m_isTampered, false},
        {"captive_portal_detected", &DaemonClient::m_isCaptivePortal, true},
        {"captive_portal_resolved", &DaemonClient::m_isCaptivePortal, false},
        {"captive_portal_resolved", &DaemonClient::m_isTailscaleBlockingCaptive, false},
        {"tailscale_blocking_captive", &DaemonClient::m_isTailscaleBlockingCaptive, true},
        {"tailscale_blocking_resolved", &DaemonClient::m_isTailscaleBlockingCaptive, false},
    }};
    // The loop does not stop at the first match, since an event may own several rows:
    // "captive_portal_resolved" clears both the portal flag and the Tailscale one.
    for (const Condition& condition : conditions) {
        if (event == QLatin1String(condition.event))
            assign(this->*condition.flag, condition.value);
    }
}

// An event without a detail leaves the member type empty.
void DaemonClient::handleMemberTypeChanged(const std::optional<QString>& detail) {
    Preferences::set(PreferenceKeys::memberType, detail);
    assign(m_memberType, detail);
    log::daemonClient.info(QStringLiteral("Member type changed to: %1")
                               .arg(detail.value_or(QStringLiteral("unknown"))));
}

// Every known event sets the lifecycle and, except while downloading, clears the progress, so a
// percentage from an earlier phase cannot linger. An unknown "update_" name matches no branch and
// changes nothing.
void DaemonClient::handleUpdateEvent(const QString& event, const std::optional<QString>& detail,
                                     std::optional<bool> mandatory) {
    if (event == QLatin1String("update_up_to_date")) {
        // This flag is short-lived and falls again through the timer below, while the lifecycle
        // value stays. The timer has the client as its context, so it does not fire once the
        // client is destroyed.
        assign(m_isUpToDate, true);
        assign(m_updateLifecycle, UpdateLifecycle::upToDate);
        assign(m_isUpdateMandatory, false);
        assign(m_updateAvailable, std::nullopt);
        assign(m_updateProgress, std::nullopt);
        assign(m_isUpdating, false);
        // Each event clears the flag once after its own wait; the first to finish wins.
        QTimer::singleShot(scaled(kUpToDateDisplay), this, [this] { assign(m_isUpToDate, false); });
    } else if (event == QLatin1String("update_available")) {
        assign(m_updateAvailable, detail);
        assign(m_updateLifecycle, UpdateLifecycle::available);
        assign(m_updateProgress, std::nullopt);
        assign(m_isUpdating, false);
        assign(m_isUpToDate, false);
        // An event that does not say whether the update is mandatory leaves the last known answer
        // in place.
        if (mandatory)
            assign(m_isUpdateMandatory, *mandatory);
    } else if (event == QLatin1String("update_downloading")) {
        assign(m_updateLifecycle, UpdateLifecycle::downloading);
        // A missing or unreadable number keeps the progress already shown: after "30", a detail of
        // "n/a" still shows 30.
        if (const auto progress = detail ? readProgress(*detail) : std::nullopt)
            assign(m_updateProgress, progress);
    } else if (event == QLatin1String("update_ready")) {
        // Without a detail the update announced earlier is kept, whereas "update_available"
        // without one empties the field.
        assign(m_updateAvailable, detail ? detail : m_updateAvailable);
        assign(m_updateLifecycle, UpdateLifecycle::readyToInstall);
        assign(m_updateProgress, std::nullopt);
    } else if (event == QLatin1String("update_installing")) {
        assign(m_updateLifecycle, UpdateLifecycle::installing);
        assign(m_isUpdating, true);
        assign(m_updateProgress, std::nullopt);
    } else if (event == QLatin1String("update_failed")) {
        // m_updateAvailable is not touched, so the update stays known after the failure.
        assign(m_updateLifecycle, UpdateLifecycle::failed);
        assign(m_isUpdating, false);
        assign(m_updateProgress, std::nullopt);
        log::daemonClient.error(
            QStringLiteral("Update failed: %1").arg(detail.value_or(QStringLiteral("unknown"))));
    }
}

// The daemon reports that the backend has removed this Mac. Accepted only for the pairing the
// application holds now; the application delegate does the rest on "deviceRevoked".
void DaemonClient::handleDeviceRevoked() {
    const auto current = KeychainManager::shared().load(CredentialKey::configCode);
    // A pairing on either side is enough to go on; the event is dropped only when the daemon is
    // shown as unconfigured and the application holds none.
    if (!m_isConfigured && !m_hooks->isAppPaired()) {
        log::daemonClient.info(QStringLiteral("Ignoring device_revoked (not paired)"));
        return;
    }
    // With "A" from the daemon and "B" in the keychain, the event concerns an earlier pairing and
    // is ignored. If either code is absent there is nothing to compare, and the revocation is
    // accepted.
    if (m_configCode && current && *m_configCode != *current) {
        log::daemonClient.info(QStringLiteral("Ignoring device_revoked from old config %1 "
                                              "(current: %2)")
                                   .arg(*m_configCode, *current));
        return;
    }
    {
        // The enclosing braces end the batch, and so publish, before the notification below;
        // without them it would last until the function returns.
        const auto published = m_changes.batch();
        forgetPairing(QStringLiteral("Device revoked"));
    }
    // The state above is published before anybody reacts to the revocation.
    NotificationCenter::shared().postDeviceRevoked();
}

} // namespace kindrel
