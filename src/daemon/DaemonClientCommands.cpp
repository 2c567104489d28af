/*
 * Sends the daemon its configuration, maintenance and update commands as coroutines and shows each
 * accepted outcome in the client's fields. The JSON commands here go through one helper that turns
 * a refusal into an exception, so the code after that wait runs only when the daemon said ok. The
 * stable-id request goes out as a raw line instead and judges its own reply. Methods that assign
 * fields after a wait hold a QPointer, since the client may be destroyed meanwhile.
 */
#include "daemon/DaemonClient.h"

#include "daemon/DaemonError.h"
#include "platform/AppConfig.h"
#include "platform/ErrorDescription.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace kindrel {

QCoro::Task<DaemonResponse> DaemonClient::sendAccepted(nlohmann::json command) {
    DaemonResponse reply = co_await sendCommand(std::move(command));
    // Only the local reply is read after the wait, so no QPointer is needed here; callers that go
    // on to assign fields hold their own.
    if (!reply.isOk())
        throw DaemonError::commandFailed(reply.failureMessage());
    co_return reply;
}

QCoro::Task<void> DaemonClient::configure(DaemonCommand::Configure values) {
    QPointer<DaemonClient> self(this);
    const AppConfig& config = AppConfig::current();
    // Both values are overwritten whatever the caller passed, which is why reconfigureDaemon
    // leaves them unset.
    values.server = config.dnsServerHost;
    values.apiBase = config.backendBaseUrl + QStringLiteral("/api");
    co_await sendAccepted(DaemonCommand::configure(values));
    if (!self)
        co_return;
    // Lives to the end of the function, so observers hear once, after the three fields and the
    // preference are written.
    const auto published = m_changes.batch();
    assign(m_isConfigured, true);
    assign(m_profileName, values.profileName);
    assign(m_memberType, values.memberType);
    // Without a member type the field above becomes empty, but the stored preference keeps its
    // value.
    if (values.memberType)
        Preferences::set(PreferenceKeys::memberType, *values.memberType);
}

QCoro::Task<void> DaemonClient::reconfigureDaemon(QString configCode, QString deviceToken,
                                                  qint64 deviceId, QString profileName,
                                                  std::optional<QString> memberType) {
    DaemonCommand::Configure values;
    values.configCode = configCode;
    values.deviceId = deviceId;
    values.deviceToken = deviceToken;
    values.profileName = profileName;
    values.memberType = memberType;
    values.deviceConfigCode = Preferences::stored(PreferenceKeys::deviceConfigCode);
    values.deviceDohUrl = Preferences::stored(PreferenceKeys::deviceDohUrl);

    QPointer<DaemonClient> self(this);
    std::exception_ptr failure;
    try {
        co_await configure(values);
        // configure also returns normally when the client was destroyed during its wait, so the
        // pointer is checked before enable uses the object.
        if (self)
            co_await enable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        log::daemonClient.error(
            QStringLiteral("Failed to reconfigure daemon: %1").arg(errorDescription(failure)));
    else
        log::daemonClient.info(QStringLiteral("Daemon reconfigured and enabled from GUI state"));
}

QCoro::Task<void> DaemonClient::flushDNS() {
    co_await sendAccepted(DaemonCommand::simple("flush_dns"));
}

QCoro::Task<void> DaemonClient::checkUpdate() {
    co_await sendAccepted(DaemonCommand::simple("check_update"));
}

QCoro::Task<void> DaemonClient::installUpdate() {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::simple("install_update"));
    // Shown from acceptance on, without waiting for "update_installing"; a later "update_failed"
    // event sets it back.
    if (self)
        assign(m_isUpdating, true);
}

QCoro::Task<void> DaemonClient::setAutoInstall(bool autoInstall) {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::setAutoInstall(autoInstall));
    // Assigned only after acceptance: a refusal throws above and the old setting stays shown.
    if (self)
        assign(m_autoInstall, autoInstall);
}

// The channel is taken by value because it is read again after the wait, when a reference to the
// caller's string could dangle.
QCoro::Task<void> DaemonClient::setUpdateChannel(QString channel) {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::setUpdateChannel(channel));
    if (self)
        assign(m_updateChannel, channel);
}

// The daemon has forgotten the pairing: everything it had published about it goes too. The
// update channel, a transition in flight and isLoading stay as they are.
QCoro::Task<void> DaemonClient::clearDaemonCredentials() {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::simple("clear_credentials"));
    if (!self)
        co_return;
    const auto published = m_changes.batch();
    forgetPairing(QStringLiteral("Not paired"));
    assign(m_isManuallyDisabled, false);
    assign(m_isTampered, false);
    assign(m_isCaptivePortal, false);
    assign(m_isTailscaleBlockingCaptive, false);
    assign(m_updateAvailable, std::nullopt);
    assign(m_updateProgress, std::nullopt);
    assign(m_isUpdating, false);
    assign(m_isUpToDate, false);
    assign(m_updateLifecycle, UpdateLifecycle::unknown);
    assign(m_updateReleaseNotes, std::nullopt);
    assign(m_lastUpdateCheck, std::nullopt);
    assign(m_nextUpdateCheck, std::nullopt);
    // The one flag here that resets to true.
    assign(m_autoInstall, true);
    assign(m_isUpdateMandatory, false);
    // A new client restores the cached state, so a cache left in place could bring the forgotten
    // pairing back at the next launch.
    clearCachedState();
}

// Drops what the daemon published about the pairing, with the member type kept for the next
// launch, and shows `statusText`. Callers publish the change in a batch of their own.
void DaemonClient::forgetPairing(const QString& statusText) {
    assign(m_isEnabled, false);
    assign(m_isConfigured, false);
    assign(m_profileName, std::nullopt);
    assign(m_memberType, std::nullopt);
    assign(m_configCode, std::nullopt);
    Preferences::remove(PreferenceKeys::memberType);
    assign(m_status, statusText);
}

QCoro::Task<QString> DaemonClient::requestStableDeviceId() {
    const QString reply = co_await sendRaw(QByteArray(DaemonCommand::kStableIdLine));
    const StableIdResponse response = readStableIdResponse(reply.toUtf8());
    // An "ok" without an id counts as a failure too and falls through to the throw.
    if (response.result == QLatin1String("ok") && response.stableDeviceId)
        co_return *response.stableDeviceId;
    throw DaemonError::commandFailed(
        response.message.value_or(QStringLiteral("Failed to get stable device ID")));
}

} // namespace kindrel
