#pragma once

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

namespace kindrel {

// Runs blocking `work` on the global thread pool. The future finishes with its result, or
// with what it threw; a coroutine that awaits the future resumes on its own thread.
// QtConcurrent::run reports through the promise so that any exception arrives as thrown: left
// to itself, it would wrap one that is not a QException in QUnhandledException.
template <typename Work> QFuture<std::invoke_result_t<Work&>> runOnThreadPool(Work work) {
    using Result = std::invoke_result_t<Work&>;
    return QtConcurrent::run([work = std::move(work)](QPromise<Result>& promise) mutable {
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace kindrel
