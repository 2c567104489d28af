#include "platform/TaskStarter.h"

#include <QPointer>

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

} // namespace kindrel
