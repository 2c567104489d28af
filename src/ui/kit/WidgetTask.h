#pragma once

#include "foundation/Log.h"
#include "foundation/TaskStarter.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace kindrel {

// Starts the task behind a control's action (a button, a switch) through startTask: queued
// after the current handler, never started when `widget` is already gone, its exception logged
// as "<what> failed: <description>" (an error of the logger's category).
//
// The body is either a callable without arguments, for work that never touches the widget
// again (`[] { return DaemonClient::shared().enable(); }`), or a callable taking a
// QPointer<W> made before the task starts, which it checks after every co_await before it
// touches the widget (parameters by value, so the guard lives in the coroutine's frame):
//
//     startWidgetTask(this, log::menuBarView, QStringLiteral("Install update"),
//                     [](QPointer<MenuWindow> window) -> QCoro::Task<void> {
//                         co_await DaemonClient::shared().installUpdate();
//                         if (window)
//                             window->...;
//                     });
template <typename W, typename Body>
void startWidgetTask(W* widget, const Logger& logger, QString what, Body body) {
    static_assert(std::is_base_of_v<QObject, W>);
    TaskBody task;
    if constexpr (std::is_invocable_v<Body&, QPointer<W>>)
        task = [guard = QPointer<W>(widget), body = std::move(body)]() mutable {
            return body(guard);
        };
    else
        task = std::move(body);
    startTask(widget, std::move(task), logFailure(logger, std::move(what)));
}

} // namespace kindrel
