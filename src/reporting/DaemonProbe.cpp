#include "reporting/DaemonProbe.h"

#include "daemon/DaemonSocket.h"
#include "daemon/DaemonTransport.h"

#include <QFutureInterface>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

namespace kindrel {

QCoro::Task<bool> probeDaemonSocket(QString socketPath) {
    QFutureInterface<bool> promise;
    promise.reportStarted();
    const QFuture<bool> connected = promise.future();
    QThreadPool::globalInstance()->start([promise, socketPath]() mutable {
        const std::optional<int> fd = connectSocket(socketPath);
        UniqueFd closesAtOnce(fd.value_or(-1));
        promise.reportResult(fd.has_value());
        promise.reportFinished();
    });
    co_return co_await connected;
}

} // namespace kindrel
