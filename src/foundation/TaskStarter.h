#pragma once

#include "foundation/Log.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace kindrel {

using TaskBody = std::function<QCoro::Task<void>()>;
using TaskFailureHandler = std::function<void(const std::exception_ptr&)>;

// Starts a task: queues `body` to start once the current event handler has returned, never
// inline, so the caller finishes its own steps before the task's first line runs. QCoro tasks
// run eagerly up to their first real suspension; started inline, a task whose awaited result
// is already there would run to its end inside the caller.
//
// Nothing starts when `context` is gone by the time the queue reaches it. The body is kept
// (with whatever it captured, e.g. a shared_ptr that keeps a view model alive) until the task
// ends; a body that touches an object which can die checks a QPointer after every co_await.
// An exception escaping the task goes to `onFailure`: an unawaited QCoro task would drop it
// silently.
void startTask(QObject* context, TaskBody body, TaskFailureHandler onFailure);

// A failure handler that logs "<what> failed: <description>" as an error of the logger's
// category. The logger is one of the app's, which outlive every task.
TaskFailureHandler logFailure(const Logger& logger, QString what);

} // namespace kindrel
