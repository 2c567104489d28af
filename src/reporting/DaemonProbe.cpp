#include "reporting/DaemonProbe.h"

#include "daemon/DaemonSocket.h"
#include "daemon/DaemonTransport.h"
#include "foundation/ThreadPool.h"

#include <qcoro/qcorofuture.h>

namespace kindrel {

QCoro::Task<bool> probeDaemonSocket(QString socketPath) {
    // A named local, not a temporary inside co_await (see sendRaw).
    const QFuture<bool> connected = runOnThreadPool([socketPath] {
        const std::optional<int> fd = connectSocket(socketPath);
        UniqueFd closesAtOnce(fd.value_or(-1));
        return fd.has_value();
    });
    co_return co_await connected;
}

} // namespace kindrel
