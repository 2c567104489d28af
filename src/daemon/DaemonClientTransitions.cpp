#include "daemon/DaemonClient.h"

#include "daemon/DaemonError.h"
#include "platform/Log.h"
#include "platform/TaskStarter.h"
#include "platform/TimeScale.h"

namespace kindrel {

using namespace DaemonClientTiming;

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
    const QString previousStatus = m_status;
    {
        const auto published = m_changes.batch();
        assign(m_isLoading, true);
        assign(m_status, statusText);
    }

    std::optional<DaemonResponse> reply;
    std::exception_ptr failure;
    try {
        reply = co_await sendCommand(DaemonCommand::simple(command));
    } catch (...) {
        failure = std::current_exception();
    }
    // Failed or refused, the transition never began: show what was shown before, unless an
    // event, a status or a disconnect has replaced it meanwhile. isLoading ends either way.
    const auto undo = [&] {
        const auto published = m_changes.batch();
        assign(m_isLoading, false);
        if (m_status == statusText)
            assign(m_status, previousStatus);
    };
    if (failure) {
        if (self && m_status == statusText)
            undo();
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    if (!reply->isOk()) {
        undo();
        throw DaemonError::commandFailed(reply->failureMessage());
    }
    m_activeTransitionId = reply->transitionId;
    startSafetyTimeout();
}

void DaemonClient::startSafetyTimeout() {
    m_safetyTimeout.start(scaled(kSafetyTimeout));
}

void DaemonClient::handleSafetyTimeout() {
    log::daemonClient.error(QStringLiteral("Safety timeout: no completion event received in 45s"));
    m_activeTransitionId.reset();
    assign(m_isLoading, false);
    refreshStatusSoon();
}

// Shows what the daemon really does; nothing waits for it.
void DaemonClient::refreshStatusSoon() {
    startTask(
        this, [this] { return refreshStatus(); },
        logFailure(log::daemonClient, QStringLiteral("Status refresh")));
}

// A completion event belongs to the transition in flight unless both ids are known and differ.
bool DaemonClient::acceptsCompletion(const QString& event,
                                     std::optional<std::uint64_t> transitionId) const {
    if (!transitionId || !m_activeTransitionId || *transitionId == *m_activeTransitionId)
        return true;
    log::daemonClient.info(QStringLiteral("Ignoring stale %1 (tid %2, active %3)")
                               .arg(event)
                               .arg(*transitionId)
                               .arg(*m_activeTransitionId));
    return false;
}

void DaemonClient::finishTransition() {
    m_activeTransitionId.reset();
    m_safetyTimeout.stop();
}

void DaemonClient::handleProtectionEvent(const QString& event, const std::optional<QString>& detail,
                                         std::optional<std::uint64_t> transitionId) {
    if (event == QLatin1String("protection_enabling")) {
        assign(m_isLoading, true);
        assign(m_status, QStringLiteral("Enabling..."));
        return;
    }
    if (event == QLatin1String("protection_disabling")) {
        assign(m_isLoading, true);
        assign(m_status, QStringLiteral("Disabling..."));
        return;
    }
    if (!acceptsCompletion(event, transitionId))
        return;
    finishTransition();
    if (event == QLatin1String("protection_enabled")) {
        assign(m_isEnabled, true);
        assign(m_isManuallyDisabled, false);
        assign(m_isLoading, false);
        assign(m_status, QStringLiteral("Protected"));
    } else if (event == QLatin1String("protection_disabled")) {
        assign(m_isEnabled, false);
        assign(m_isManuallyDisabled, true);
        assign(m_isTampered, false);
        assign(m_isCaptivePortal, false);
        assign(m_isTailscaleBlockingCaptive, false);
        assign(m_isLoading, false);
        assign(m_status, QStringLiteral("Disabled"));
    } else { // protection_error
        assign(m_isLoading, false);
        log::daemonClient.error(QStringLiteral("Protection operation failed: %1")
                                    .arg(detail.value_or(QStringLiteral("unknown"))));
        refreshStatusSoon();
    }
}

} // namespace kindrel
