#include "daemon/DaemonClient.h"

#include "credentials/KeychainManager.h"
#include "daemon/DaemonClientHooks.h"
#include "daemon/DaemonSubscription.h"
#include "daemon/DaemonTransport.h"
#include "platform/AppConfig.h"
#include "platform/ErrorDescription.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Signposts.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace kindrel {

using namespace DaemonClientTiming;

namespace {

double secondsSince1970() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The states in which a transition is under way; they leave isEnabled as it is.
bool isTransitional(const QString& state) {
    return state == QLatin1String("enabling") || state == QLatin1String("disabling") ||
           state == QLatin1String("switching_server");
}

// Stands in until the application installs its hooks.
DaemonClientHooks g_noHooks;

} // namespace

DaemonClient& DaemonClient::shared() {
    static DaemonClient* instance = new DaemonClient; // lives as long as the process
    return *instance;
}

DaemonClient::DaemonClient()
    : m_hooks(&g_noHooks)
    , m_socketPath(AppConfig::current().daemonSocket)
    , m_reconnectDelay(kFirstReconnectDelay) {
    for (QTimer* timer : {&m_safetyTimeout, &m_reconnect, &m_deferredServicesFallback})
        timer->setSingleShot(true);
    QObject::connect(&m_safetyTimeout, &QTimer::timeout, this, &DaemonClient::handleSafetyTimeout);
    QObject::connect(&m_reconnect, &QTimer::timeout, this, &DaemonClient::openSubscription);
    QObject::connect(&m_deferredServicesFallback, &QTimer::timeout, this,
                     &DaemonClient::startDeferredServices);
    restoreCachedState();
}

DaemonClient::~DaemonClient() {
    // Stop the reader before the members its signals would reach are gone.
    delete m_subscription;
}

void DaemonClient::setHooks(DaemonClientHooks* hooks) {
    m_hooks = hooks ? hooks : &g_noHooks;
}

void DaemonClient::restoreCachedState() {
    using namespace PreferenceKeys;
    // A stored time that is no finite number ("nan", "inf") restores nothing.
    const double timestamp = Preferences::value(cachedDaemonTimestamp);
    // Counted in whole seconds: a cache written 3600 s ago is still within the hour, however
    // far into that second the start comes.
    const double age = std::floor(secondsSince1970() - timestamp);
    if (timestamp == 0 || !std::isfinite(timestamp) ||
        !(age <= static_cast<double>(kCachedStateMaxAge.count())))
        return;
    const auto cached = Preferences::stored(cachedDaemonConfigCode);
    if (!cached)
        return;
    const auto current = KeychainManager::shared().load(CredentialKey::configCode);
    if (!current || *current != *cached)
        return;
    assign(m_isConfigured, Preferences::value(cachedDaemonIsConfigured));
    if (m_isConfigured)
        assign(m_status, QStringLiteral("Checking protection..."));
    log::daemonClient.info(
        QStringLiteral("Restored cached state: isConfigured=%1")
            .arg(m_isConfigured ? QStringLiteral("true") : QStringLiteral("false")));
}

void DaemonClient::handleMessage(const QString& line) {
    const DaemonMessage message = classifyDaemonLine(line.toUtf8());
    if (message.event && message.event->event) {
        const DaemonEvent& event = *message.event;
        handleEvent(*event.event, event.detail, event.transitionId, event.mandatory);
    } else if (message.status) {
        applyStatus(*message.status);
    }
}

void DaemonClient::applyStatus(const DaemonStatus& status) {
    // Observers hear of the status once, after the cache is written; the member type and the
    // cache reach the disk in one write.
    const auto published = m_changes.batch();
    const Preferences::Batch batch;
    const bool transitional = isTransitional(status.state);
    assign(m_isConfigured, status.state != QLatin1String("unconfigured"));
    if (!transitional)
        assign(m_isEnabled, status.state == QLatin1String("enabled"));
    assign(m_isTampered, status.tampered.value_or(false));
    assign(m_isManuallyDisabled, status.manuallyDisabled.value_or(false));
    assign(m_isCaptivePortal, status.captivePortal.value_or(false));
    assign(m_isTailscaleBlockingCaptive, status.tailscaleBlockingCaptive.value_or(false));
    assign(m_profileName, status.profileName);
    assign(m_memberType, status.memberType);
    if (status.memberType)
        Preferences::set(PreferenceKeys::memberType, *status.memberType);
    assign(m_configCode, status.configCode);
    assign(m_updateAvailable, status.updateAvailable);
    assign(m_updateChannel, status.updateChannel.value_or(QStringLiteral("stable")));
    assign(m_updateLifecycle, updateLifecycleFromRaw(status.updateStatus));
    assign(m_updateReleaseNotes, status.updateReleaseNotes);
    assign(m_lastUpdateCheck, status.lastUpdateCheck);
    assign(m_nextUpdateCheck, status.nextUpdateCheck);
    assign(m_autoInstall, status.autoInstall.value_or(true));
    assign(m_isUpdateMandatory, status.updateMandatory.value_or(false));
    if (m_updateLifecycle == UpdateLifecycle::installing)
        assign(m_isUpdating, true);
    if (!status.updateAvailable) {
        assign(m_isUpdating, false);
        assign(m_updateProgress, std::nullopt);
    }
    m_hooks->reconcilePairing(*this, status);
    applyStatusText(status.state);
    if (!m_hasReceivedFirstStatus) {
        m_hasReceivedFirstStatus = true;
        Signposts::event(QStringLiteral("FirstDaemonStatus"));
    }
    m_sinceStatusApplied.start();
    saveCachedState();
    startDeferredServices();
}

void DaemonClient::applyStatusText(const QString& state) {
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
        if (state == QLatin1String(entry.state)) {
            assign(m_status, QString::fromLatin1(entry.text));
            assign(m_isLoading, entry.isLoading);
            return;
        }
    }
    if (state == QLatin1String("unconfigured"))
        assign(m_status, m_hooks->isAppPaired() ? QStringLiteral("Reconnecting...")
                                                : QStringLiteral("Not paired"));
    else
        assign(m_status, state);
    assign(m_isLoading, false);
}

QCoro::Task<void> DaemonClient::refreshStatus() {
    QPointer<DaemonClient> self(this);
    std::optional<DaemonStatus> status;
    std::exception_ptr failure;
    try {
        status = co_await queryStatus(m_socketPath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        log::daemonClient.error(
            QStringLiteral("Status query failed: %1").arg(errorDescription(failure)));
        const auto published = m_changes.batch();
        assign(m_status, QStringLiteral("Daemon unavailable"));
        assign(m_isTampered, false);
        assign(m_isCaptivePortal, false);
        assign(m_isTailscaleBlockingCaptive, false);
        co_return;
    }
    if (status)
        applyStatus(*status);
}

// The cache stays true in effect while writing as little as it can: the configured flag and the
// code are written when they change, the timestamp with them and otherwise once a minute, so
// a restart's one-hour window is off by at most a minute (refreshCacheTimestamp at quit).
void DaemonClient::saveCachedState() {
    using namespace PreferenceKeys;
    const QString code = m_configCode.value_or(QString());
    const bool isChanged = Preferences::stored(cachedDaemonIsConfigured) != m_isConfigured ||
                           Preferences::stored(cachedDaemonConfigCode) != code;
    const double now = secondsSince1970();
    const double age = now - Preferences::value(cachedDaemonTimestamp);
    Preferences::set(cachedDaemonIsConfigured, m_isConfigured);
    Preferences::set(cachedDaemonConfigCode, code);
    // Written also when the stored time is no number or lies ahead.
    if (isChanged || !(age >= 0 && age < static_cast<double>(kCacheTimestampRefresh.count())))
        Preferences::set(cachedDaemonTimestamp, now);
}

bool DaemonClient::isCacheCurrent() const {
    if (!m_sinceStatusApplied.isValid())
        return false;
    return m_isConnected || !m_sinceStatusApplied.hasExpired(
                                std::chrono::milliseconds(kCacheTimestampRefresh).count());
}

void DaemonClient::refreshCacheTimestamp() {
    if (isCacheCurrent() && Preferences::contains(PreferenceKeys::cachedDaemonConfigCode))
        Preferences::set(PreferenceKeys::cachedDaemonTimestamp, secondsSince1970());
}

void DaemonClient::clearCachedState() {
    using namespace PreferenceKeys;
    const Preferences::Batch batch;
    Preferences::remove(cachedDaemonIsConfigured);
    Preferences::remove(cachedDaemonConfigCode);
    Preferences::remove(cachedDaemonTimestamp);
}

QCoro::Task<QString> DaemonClient::sendRaw(QByteArray requestLine) {
    return kindrel::sendRaw(m_socketPath, std::move(requestLine));
}

QCoro::Task<DaemonResponse> DaemonClient::sendCommand(nlohmann::json command) {
    return kindrel::sendCommand(m_socketPath, std::move(command));
}

} // namespace kindrel
