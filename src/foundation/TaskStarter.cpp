#include "foundation/TaskStarter.h"

#include "foundation/ErrorDescription.h"

namespace kindrel {

namespace {

// The coroutine frame owns both functions, so their captures live as long as the task.
QCoro::Task<void> runToEnd(TaskBody body, TaskFailureHandler onFailure) {
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && onFailure)
        onFailure(failure);
}

} // namespace

void startTask(QObject* context, TaskBody body, TaskFailureHandler onFailure) {
    QMetaObject::invokeMethod(
        context,
        [body = std::move(body), onFailure = std::move(onFailure)]() mutable {
            runToEnd(std::move(body), std::move(onFailure)); // runs on by itself
        },
        Qt::QueuedConnection);
}

TaskFailureHandler logFailure(const Logger& logger, QString what) {
    return [&logger, what = std::move(what)](const std::exception_ptr& failure) {
        logger.error(QStringLiteral("%1 failed: %2").arg(what, errorDescription(failure)));
    };
}

} // namespace kindrel
