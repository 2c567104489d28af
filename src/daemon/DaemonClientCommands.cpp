#include "daemon/DaemonClient.h"

#include "daemon/DaemonClientKeys.h"
#include "daemon/DaemonError.h"
#include "platform/AppConfig.h"
#include "platform/ErrorDescription.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace kindrel {

QCoro::Task<DaemonResponse> DaemonClient::sendAccepted(nlohmann::json command) {
    DaemonResponse reply = co_await sendCommand(std::move(command));
    if (!reply.isOk())
        throw DaemonError::commandFailed(reply.failureMessage());
    co_return reply;
}

QCoro::Task<void> DaemonClient::reconfigureDaemon(QString configCode, QString deviceToken,
                                                  qint64 deviceId, QString profileName,
                                                  std::optional<QString> memberType) {
    QPointer<DaemonClient> self(this);
    DaemonCommand::Configure values;
    values.configCode = configCode;
    values.deviceId = deviceId;
    values.deviceToken = deviceToken;
    values.server = AppConfig::current().dnsServerHost;
    values.apiBase = AppConfig::current().backendBaseUrl + QStringLiteral("/api");
    values.profileName = profileName;
    values.memberType = memberType;
    values.deviceConfigCode = Preferences::string(DaemonClientKeys::deviceConfigCode);
    values.deviceDohUrl = Preferences::string(DaemonClientKeys::deviceDohUrl);

    const auto logFailure = [](const std::exception_ptr& failure) {
        log::daemonClient.error(
            QStringLiteral("Failed to reconfigure daemon: %1").arg(errorDescription(failure)));
    };
    std::exception_ptr failure;
    try {
        co_await sendAccepted(DaemonCommand::configure(values));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(failure);
        co_return;
    }
    if (!self)
        co_return;
    assign(m_isConfigured, true);
    assign(m_profileName, profileName);
    assign(m_memberType, memberType);
    if (memberType)
        Preferences::setString(DaemonClientKeys::memberType, *memberType);

    try {
        co_await enable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(failure);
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
    if (self)
        assign(m_isUpdating, true);
}

QCoro::Task<void> DaemonClient::setAutoInstall(bool autoInstall) {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::setAutoInstall(autoInstall));
    if (self)
        assign(m_autoInstall, autoInstall);
}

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
    assign(m_isEnabled, false);
    assign(m_isConfigured, false);
    assign(m_isManuallyDisabled, false);
    assign(m_profileName, std::nullopt);
    assign(m_memberType, std::nullopt);
    assign(m_configCode, std::nullopt);
    Preferences::remove(DaemonClientKeys::memberType);
    assign(m_status, QStringLiteral("Not paired"));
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
    assign(m_autoInstall, true);
    assign(m_isUpdateMandatory, false);
    clearCachedState();
}

QCoro::Task<QString> DaemonClient::requestStableDeviceId() {
    const QString reply = co_await sendRaw(QByteArray(DaemonCommand::kStableIdLine));
    const StableIdResponse response = readStableIdResponse(reply.toUtf8());
    if (response.result == QLatin1String("ok") && response.stableDeviceId)
        co_return *response.stableDeviceId;
    throw DaemonError::commandFailed(
        response.message.value_or(QStringLiteral("Failed to get stable device ID")));
}

} // namespace kindrel
