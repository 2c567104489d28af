#include "daemon/DaemonTransport.h"

#include "daemon/DaemonError.h"
#include "daemon/DaemonSocket.h"
#include "platform/ThreadPool.h"
#include "platform/TimeScale.h"
#include "platform/Utf8.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>

#include <sys/socket.h>
#include <sys/time.h>

namespace kindrel {

namespace {

constexpr size_t kReadBufferBytes = 4096;

void setReceiveTimeout(int fd, std::chrono::milliseconds timeout) {
    // A zero time-out would mean "wait forever", so even the most shrunken one stays >= 1 ms.
    const auto effective = std::max(timeout, std::chrono::milliseconds(1));
    timeval value{};
    value.tv_sec = static_cast<time_t>(effective.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((effective.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

QString decodedReply(QByteArrayView bytes) {
    const std::optional<QString> text = decodeUtf8(bytes);
    if (!text)
        throw DaemonError::decodingFailed();
    return text->trimmed();
}

} // namespace

QString exchangeLine(const QString& socketPath, const QByteArray& requestLine) {
    const std::optional<int> connected = connectSocket(socketPath);
    if (!connected)
        throw DaemonError::connectionFailed();
    const UniqueFd fd(*connected);
    setReceiveTimeout(fd.get(), scaled(kOneShotReceiveTimeout));

    if (!writeOnce(fd.get(), requestLine))
        throw DaemonError::writeFailed();

    // Bytes are gathered until the first line feed and only then decoded, so a character
    // split across reads is decoded whole. Whatever follows the first line is ignored.
    QByteArray pending;
    std::array<char, kReadBufferBytes> buffer{};
    for (;;) {
        const ssize_t count = readSome(fd.get(), buffer.data(), buffer.size());
        if (count <= 0) {
            // End of stream, error or time-out: a reply without its line feed still counts.
            if (pending.isEmpty())
                throw DaemonError::readFailed();
            return decodedReply(pending);
        }
        const qsizetype searchFrom = pending.size();
        pending.append(buffer.data(), count);
        const qsizetype lineFeed = pending.indexOf('\n', searchFrom);
        if (lineFeed >= 0)
            return decodedReply(QByteArrayView(pending).first(lineFeed));
    }
}

QCoro::Task<QString> sendRaw(QString socketPath, QByteArray requestLine) {
    // Awaiting the future resumes this coroutine on the thread that started it, with the
    // reply or the exchange's error. The future is a named local: g++ 12 destroys a
    // temporary's captures twice when it is built inside the co_await expression.
    const QFuture<QString> reply = runOnThreadPool(
        [socketPath, requestLine] { return exchangeLine(socketPath, requestLine); });
    co_return co_await reply;
}

QCoro::Task<DaemonResponse> sendCommand(QString socketPath, nlohmann::json command) {
    const QByteArray line = serializeCommandLine(command);
    const QString reply = co_await sendRaw(std::move(socketPath), line);
    co_return readDaemonResponse(reply.toUtf8());
}

} // namespace kindrel
