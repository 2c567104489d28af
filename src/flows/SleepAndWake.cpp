#include "flows/SleepAndWake.h"

#include "foundation/Log.h"
#include "foundation/TaskStarter.h"
#include "platform/SleepWakeMonitor.h"
#include "reporting/AppHeartbeatService.h"

#include <memory>

namespace kindrel {

namespace {

// Ends when the goodbye is answered or its time-out has passed.
QCoro::Task<void> sendGoodbyeHoldingSleep(std::shared_ptr<SleepHold> hold) {
    co_await AppHeartbeatService::shared().sendGoodbye(QStringLiteral("device_sleeping"));
    hold->release();
}

} // namespace

void sayGoodbyeBeforeSleep(QObject* context, SleepWakeMonitor& monitor) {
    log::app.info(QStringLiteral("System going to sleep — sending goodbye heartbeat"));
    // Taken now: the task starts only after the will-sleep handler has returned.
    auto hold = std::make_shared<SleepHold>(monitor.holdSleep());
    startTask(
        context, [hold] { return sendGoodbyeHoldingSleep(hold); },
        logFailure(log::app, QStringLiteral("Goodbye")));
}

void catchUpAfterWake(QObject* context) {
    log::app.info(QStringLiteral("System woke — sending immediate catch-up beat"));
    startTask(
        context, [] { return AppHeartbeatService::shared().sendCatchUpBeat(); },
        logFailure(log::app, QStringLiteral("Catch-up beat")));
}

} // namespace kindrel
