#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace kindrel::test {

// The result of a coroutine driven from a test: its value or the exception it threw.
// Tests start the task with `outcome.capture(task)`, wait with QTRY_VERIFY(outcome.done) and
// assert outside the coroutine.
template <typename T> struct TaskOutcome {
    std::optional<T> value;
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

    void capture(QCoro::Task<T>&& task) { run(std::move(task), this); }

private:
    static QCoro::Task<> run(QCoro::Task<T> task, TaskOutcome* outcome) {
        try {
            outcome->value = co_await std::move(task);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }
};

} // namespace kindrel::test
