/*
 * Holds the app's picture of the daemon and sends it commands. Connection signals, received lines
 * and command results are mostly turned by DaemonStateSteps into a step, a next state plus
 * effects, which apply carries out; a few single-field changes are published directly. Commands
 * are separate exchanges over the daemon's socket, and a transition's outcome comes back later
 * through the connection's signals. The coroutines that touch the client after waiting hold a
 * QPointer and check it first, as the client may be gone by then.
 */
#include "daemon/DaemonClient.h"

#include "credentials/CredentialStore.h"
#include "daemon/DaemonClientHooks.h"
#include "daemon/DaemonError.h"
#include "daemon/DaemonStateSteps.h"
#include "daemon/DaemonTransport.h"
#include "foundation/AppConfig.h"
#include "foundation/ErrorDescription.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "platform/Preferences.h"
#include "foundation/TaskStarter.h"
#include "foundation/TimeScale.h"

#include <QPointer>
#include <QTimer>

namespace kindrel {

using namespace DaemonClientTiming;
namespace Steps = DaemonStateSteps;

namespace {

// Stands in until the application installs its hooks.
DaemonClientHooks g_noHooks;

} // namespace

DaemonClient& DaemonClient::shared() {
    static DaemonClient* instance = new DaemonClient; // lives as long as the process
    return *instance;
}

DaemonClient::DaemonClient()
    : m_hooks(&g_noHooks)
    , m_connection(AppConfig::current().daemonSocket) {
    // Shows the last known configuration until the daemon answers. Only isConfigured is restored;
    // with no cached value the default state stays, and the checking text appears only for a
    // configured device.
    if (const std::optional<bool> isConfigured = DaemonStateCache::restore()) {
        m_state.isConfigured = *isConfigured;
        if (*isConfigured)
            m_state.status = QStringLiteral("Checking protection...");
    }
    // Each handler computes its step from m_state as it is when the signal arrives, so steps build
    // on one another in order of arrival.
    QObject::connect(&m_connection, &DaemonConnection::subscribed, this,
                     [this] { apply(Steps::subscribed(m_state)); });
    QObject::connect(&m_connection, &DaemonConnection::subscriptionFailed, this,
                     [this] { apply(Steps::subscriptionFailed(m_state)); });
    QObject::connect(&m_connection, &DaemonConnection::disconnected, this,
                     [this] { apply(Steps::disconnected(m_state)); });
    QObject::connect(&m_connection, &DaemonConnection::safetyTimedOut, this,
                     [this] { apply(Steps::safetyTimedOut(m_state)); });
    QObject::connect(&m_connection, &DaemonConnection::lineReceived, this,
                     &DaemonClient::handleLine);
    QObject::connect(&m_connection, &DaemonConnection::deferredServicesDue, this,
                     &DaemonClient::startDeferredServices);
}

DaemonClient::~DaemonClient() = default;

void DaemonClient::setHooks(DaemonClientHooks* hooks) {
    // Null brings back the built-in hooks, so m_hooks can be used without a null check. Only the
    // pointer is kept: the hooks must outlive the client or be replaced before they are destroyed.
    m_hooks = hooks ? hooks : &g_noHooks;
}

void DaemonClient::apply(const Steps::Step& step) {
    const Steps::Effects& effects = step.effects;
    {
        // Groups the changes of this block. Preferences and cache are brought in line before the
        // new state is published, and the follow-ups below the block start only after that.
        const auto published = m_changes.batch();
        for (const Steps::LogLine& line : effects.logs)
            log::daemonClient.write(line.level, line.text);
        if (effects.memberTypeWrite)
            Preferences::set(PreferenceKeys::memberType, effects.memberTypeWrite->value);
        if (effects.finishesTransition)
            m_connection.finishTransition();
        if (effects.clearsCache)
            DaemonStateCache::clear();
        // The lambda reads m_state when the timer fires, not the state of this step, so changes
        // made in the meantime are kept. With the client as context object, the timer does nothing
        // once the client is destroyed.
        if (effects.startsUpToDateReset)
            QTimer::singleShot(scaled(kUpToDateDisplay), this,
                               [this] { apply(Steps::upToDateDisplayEnded(m_state)); });
        publish(step.state);
    }
    if (effects.refreshesStatus)
        refreshStatusSoon();
    // The state above is published before anybody reacts to the revocation.
    if (effects.postsDeviceRevoked)
        NotificationCenter::shared().postDeviceRevoked();
}

void DaemonClient::connect() {
    m_connection.open();
}

void DaemonClient::stop() {
    m_connection.stop();
}

void DaemonClient::handleLine(const QString& line) {
    const DaemonMessage message = classifyDaemonLine(line.toUtf8());
    // handleEvent dereferences the inner event, so it must be set here. A line that yields neither
    // such an event nor a status is ignored.
    if (message.event && message.event->event)
        handleEvent(*message.event);
    else if (message.status)
        applyStatus(*message.status);
}

void DaemonClient::handleEvent(const DaemonEvent& event) {
    const Steps::LogLine dispatched = Steps::dispatchLine(event);
    log::daemonClient.write(dispatched.level, dispatched.text);
    Steps::EventContext context{m_connection.activeTransitionId(), false, std::nullopt};
    // Loading the config code reads the credentials file from disk, so the pairing facts are
    // gathered only for events that need them. For the others they stay false and nullopt.
    if (Steps::needsPairingFacts(*event.event)) {
        context.storedConfigCode = CredentialStore::shared().load(CredentialKey::configCode);
        context.isAppPaired = m_hooks->isAppPaired();
    }
    apply(Steps::event(m_state, event, context));
}

void DaemonClient::applyStatus(const DaemonStatus& status) {
    // Observers hear of the status once, after the cache is written; the member type and the
    // cache reach the disk in one write.
    const auto published = m_changes.batch();
    // Must be declared after the batch above: locals are destroyed in reverse order, so the
    // preferences are written before observers are told. Swapped, observers would run ahead of the
    // disk write.
    const Preferences::Batch batch;
    // The step is given the pairing state from before reconcilePairing, which runs next and may
    // change it. The cache is saved after both, so it also holds what the hook changed in m_state
    // by then.
    apply(Steps::status(m_state, status, m_hooks->isAppPaired()));
    m_hooks->reconcilePairing(*this, status);
    m_connection.noteStatus();
    m_cache.save(m_state);
    startDeferredServices();
}

void DaemonClient::startDeferredServices() {
    // Reached from the connection's deferredServicesDue signal and from each status, so the claim
    // decides whether this call is the one that starts the services.
    if (m_connection.claimDeferredServices())
        m_hooks->startDeferredServices();
}

QCoro::Task<void> DaemonClient::refreshStatus() {
    QPointer<DaemonClient> self(this);
    std::optional<DaemonStatus> status;
    std::exception_ptr failure;
    try {
        status = co_await queryStatus(socketPath());
    } catch (...) {
        // Kept for after the self check, since the failure is shown through m_state. It is not
        // rethrown: a failed query becomes a state change, and the awaiting caller gets no
        // exception from it.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        apply(Steps::statusQueryFailed(m_state, errorDescription(failure)));
    else if (status)
        applyStatus(*status);
}

// Shows what the daemon really does; nothing waits for it.
void DaemonClient::refreshStatusSoon() {
    startTask(
        this, [this] { return refreshStatus(); },
        logFailure(log::daemonClient, QStringLiteral("Status refresh")));
}

void DaemonClient::refreshCacheTimestamp() {
    m_cache.refreshTimestamp(m_connection.isConnected());
}

QCoro::Task<void> DaemonClient::enable() {
    return beginTransition("enable", QStringLiteral("Enabling..."));
}

QCoro::Task<void> DaemonClient::disable() {
    return beginTransition("disable", QStringLiteral("Disabling..."));
}

// Asks the daemon to start a transition. Completes when the daemon has accepted it; the
// outcome arrives later as a protection event, or the safety timeout gives up waiting.
QCoro::Task<void> DaemonClient::beginTransition(const char* command, QString statusText) {
    QPointer<DaemonClient> self(this);
    // Taken before the next step puts the transition's text in its place; a refusal needs it to
    // restore what was shown.
    const QString previousStatus = m_state.status;
    apply(Steps::transitionRequested(m_state, statusText));

    std::optional<DaemonResponse> reply;
    std::exception_ptr failure;
    try {
        reply = co_await kindrel::sendCommand(socketPath(), DaemonCommand::simple(command));
    } catch (...) {
        failure = std::current_exception();
    }
    // Failed or refused, the transition never began. A failed exchange leaves alone what an
    // event, a status or a disconnect has shown meanwhile.
    if (failure) {
        // If the status still reads "Enabling...", nothing else has changed it and the old text
        // may return. If a disconnect has replaced the text meanwhile, that newer text stays. The
        // caller gets the exception in either case, even when the client is gone.
        if (self && m_state.status == statusText)
            apply(Steps::transitionRefused(m_state, statusText, previousStatus));
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    // Unlike a failed exchange, a refusal goes to the step without comparing texts here; the step
    // receives both the requested and the previous one. The daemon's message then reaches the
    // caller as a DaemonError.
    if (!reply->isOk()) {
        apply(Steps::transitionRefused(m_state, statusText, previousStatus));
        throw DaemonError::commandFailed(reply->failureMessage());
    }
    // Only an accepted command gets here, so no wait is started for a transition that was refused
    // or could not be sent.
    m_connection.awaitCompletion(reply->transitionId);
}

QCoro::Task<DaemonResponse> DaemonClient::sendAccepted(nlohmann::json command) {
    // Turns a refusal into an exception, so code after an awaited sendAccepted runs only once the
    // daemon has agreed. No member is used after the wait, which is why there is no QPointer here.
    DaemonResponse reply = co_await kindrel::sendCommand(socketPath(), std::move(command));
    if (!reply.isOk())
        throw DaemonError::commandFailed(reply.failureMessage());
    co_return reply;
}

QCoro::Task<void> DaemonClient::configure(DaemonCommand::Configure values) {
    QPointer<DaemonClient> self(this);
    const AppConfig& config = AppConfig::current();
    // Server and API base come from the app's configuration and overwrite whatever the caller put
    // there. "/api" is appended as it stands, so a base URL ending in a slash would yield two.
    values.server = config.dnsServerHost;
    values.apiBase = config.backendBaseUrl + QStringLiteral("/api");
    co_await sendAccepted(DaemonCommand::configure(values));
    if (self)
        apply(Steps::configured(m_state, values.profileName, values.memberType));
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
    // These two are not parameters: they are read from the stored preferences at the time of the
    // call.
    values.deviceConfigCode = Preferences::stored(PreferenceKeys::deviceConfigCode);
    values.deviceDohUrl = Preferences::stored(PreferenceKeys::deviceDohUrl);

    QPointer<DaemonClient> self(this);
    std::exception_ptr failure;
    try {
        // A refused or failed configure throws past enable, so protection is not switched on with
        // values the daemon did not take. Failures from both end in the log line below and do not
        // reach the caller.
        co_await configure(values);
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
    if (!self)
        co_return;
    // Copied after the wait, not before: events handled while the command was under way have
    // already changed m_state, and publishing an older copy would undo them. setAutoInstall and
    // setUpdateChannel follow the same order.
    DaemonState next = m_state;
    next.isUpdating = true;
    publish(next);
}

QCoro::Task<void> DaemonClient::setAutoInstall(bool autoInstall) {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::setAutoInstall(autoInstall));
    if (!self)
        co_return;
    DaemonState next = m_state;
    next.autoInstall = autoInstall;
    publish(next);
}

QCoro::Task<void> DaemonClient::setUpdateChannel(QString channel) {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::setUpdateChannel(channel));
    if (!self)
        co_return;
    DaemonState next = m_state;
    next.updateChannel = channel;
    publish(next);
}

QCoro::Task<void> DaemonClient::clearDaemonCredentials() {
    QPointer<DaemonClient> self(this);
    co_await sendAccepted(DaemonCommand::simple("clear_credentials"));
    if (self)
        apply(Steps::credentialsCleared(m_state));
}

QCoro::Task<QString> DaemonClient::requestStableDeviceId() {
    const QString reply =
        co_await kindrel::sendRaw(socketPath(), QByteArray(DaemonCommand::kStableIdLine));
    const StableIdResponse response = readStableIdResponse(reply.toUtf8());
    // An "ok" without an identifier counts as a failure too and falls to the throw, with the fixed
    // text if the reply has no message. Throwing is what StableDeviceIdQuery expects of a daemon
    // that cannot answer.
    if (response.result == QLatin1String("ok") && response.stableDeviceId)
        co_return *response.stableDeviceId;
    throw DaemonError::commandFailed(
        response.message.value_or(QStringLiteral("Failed to get stable device ID")));
}

} // namespace kindrel
