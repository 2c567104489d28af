// The delegate's sleep and wake handling: a goodbye beat before sleep, a catch-up beat after.
#include "app/AppDelegate.h"

#include "foundation/Log.h"
#include "platform/SleepWakeMonitor.h"
#include "foundation/TaskStarter.h"
#include "reporting/AppHeartbeatService.h"

#include <memory>

namespace kindrel {

void AppDelegate::handleWillSleep() {
    log::app.info(QStringLiteral("System going to sleep — sending goodbye heartbeat"));
    // The machine waits for the goodbye (within the system's limit): taken now, as the task
    // starts only after this handler has returned.
    auto hold = std::make_shared<SleepHold>(SleepWakeMonitor::shared().holdSleep());
    startTask(
        this, [this, hold] { return sayGoodbyeBeforeSleep(hold); },
        logFailure(log::app, QStringLiteral("Goodbye")));
}

QCoro::Task<void> AppDelegate::sayGoodbyeBeforeSleep(std::shared_ptr<SleepHold> hold) {
    // Ends when the goodbye is answered or its time-out has passed.
    co_await AppHeartbeatService::shared().sendGoodbye(QStringLiteral("device_sleeping"));
    hold->release();
}

void AppDelegate::handleDidWake() {
    log::app.info(QStringLiteral("System woke — sending immediate catch-up beat"));
    startTask(
        this, [] { return AppHeartbeatService::shared().sendCatchUpBeat(); },
        logFailure(log::app, QStringLiteral("Catch-up beat")));
}

} // namespace kindrel
