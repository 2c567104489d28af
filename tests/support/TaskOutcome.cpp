/*
 * Runs a QCoro task and records its value or error text in a shared outcome. drive() holds the
 * shared pointer by value, so the outcome lives as long as the coroutine, even if the caller drops
 * it.
 */
#include "support/TaskOutcome.h"

#include "daemon/DaemonError.h"

namespace kindrel::test {

namespace {

QCoro::Task<void> drive(QCoro::Task<void> task, std::shared_ptr<TaskOutcome> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = errorDescription(std::current_exception());
    }
    // Set last, so a reader that sees it finds the result in place.
    outcome->finished = true;
}

QCoro::Task<void> drive(QCoro::Task<QString> task, std::shared_ptr<TaskOutcome> outcome) {
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = errorDescription(std::current_exception());
    }
    outcome->finished = true;
}

} // namespace

std::shared_ptr<TaskOutcome> startTask(QCoro::Task<void> task) {
    auto outcome = std::make_shared<TaskOutcome>();
    drive(std::move(task), outcome);
    return outcome;
}

std::shared_ptr<TaskOutcome> startTask(QCoro::Task<QString> task) {
    auto outcome = std::make_shared<TaskOutcome>();
    drive(std::move(task), outcome);
    return outcome;
}

} // namespace kindrel::test
