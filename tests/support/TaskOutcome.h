#pragma once

#include "foundation/ErrorDescription.h"
#include "support/TestTimeouts.h"

#include <QString>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kindrel::test {

// The result of a coroutine driven from a test: its value or the exception it threw.
// Tests start the task with `outcome.capture(task)` or `startTask(task)`, wait with
// QTRY_VERIFY(outcome.done) and assert outside the coroutine.
template <typename T> struct TaskOutcome {
    // std::monostate stands for the "value" of a Task<void> that returned.
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;

    // Rethrows the stored exception as E; nullopt when the task did not throw an E.
    template <typename E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

    // The description of the thrown error, as the user would see it; nullopt when none.
    std::optional<QString> errorText() const {
        return error ? std::optional<QString>(errorDescription(error)) : std::nullopt;
    }

    // Starts the task; this outcome must outlive it.
    void capture(QCoro::Task<T>&& task) { run(std::move(task), this, nullptr); }

private:
    template <typename U> friend std::shared_ptr<TaskOutcome<U>> startTask(QCoro::Task<U> task);

    static QCoro::Task<> run(QCoro::Task<T> task, TaskOutcome* outcome,
                             [[maybe_unused]] std::shared_ptr<TaskOutcome> keepAlive) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome->value.emplace();
            } else {
                outcome->value = co_await std::move(task);
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }
};

// Starts the task with an outcome that lives as long as the task runs, so a test that stops
// early leaves nothing behind for the task to write into.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    TaskOutcome<T>::run(std::move(task), outcome.get(), outcome);
    return outcome;
}

// Starts the task and runs the event loop until it has ended or the watchdog has passed;
// the outcome's `done` tells which.
template <typename T>
std::shared_ptr<TaskOutcome<T>> finishTask(QCoro::Task<T> task, int watchdogMs = kWaitMs) {
    const std::shared_ptr<TaskOutcome<T>> outcome = startTask(std::move(task));
    [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return outcome->done; }, watchdogMs);
    return outcome;
}

} // namespace kindrel::test
