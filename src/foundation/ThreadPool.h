#pragma once

#include <QFuture>
#include <QFutureInterface>
#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <utility>

namespace kindrel {

// Runs blocking `work` on the global thread pool. The future finishes with its result, or
// with what it threw; a coroutine that awaits the future resumes on its own thread.
template <typename Work> QFuture<std::invoke_result_t<Work&>> runOnThreadPool(Work work) {
    using Result = std::invoke_result_t<Work&>;
    QFutureInterface<Result> promise;
    promise.reportStarted();
    QFuture<Result> future = promise.future();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise.reportResult(work());
        } catch (...) {
            promise.reportException(std::current_exception());
        }
        promise.reportFinished();
    });
    return future;
}

} // namespace kindrel
