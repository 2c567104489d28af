#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kindrel::test {

// What a coroutine started by a test came to: tests spin the event loop until `finished` and
// then assert outside the coroutine.
struct TaskOutcome {
    bool finished = false;
    std::optional<QString> error; // the thrown error's description
    std::optional<QString> value; // the result of a QCoro::Task<QString>
};

std::shared_ptr<TaskOutcome> startTask(QCoro::Task<void> task);
std::shared_ptr<TaskOutcome> startTask(QCoro::Task<QString> task);

} // namespace kindrel::test
