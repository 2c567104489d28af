#include "daemon/DaemonTransport.h"

#include "daemon/DaemonError.h"
#include "daemon/DaemonSocket.h"
#include "foundation/ThreadPool.h"
#include "foundation/TimeScale.h"
#include "foundation/Utf8.h"

#include <qcoro/qcorofuture.h>

#include <array>

#include <poll.h>

namespace kindrel {

namespace {

constexpr size_t kReplyBufferBytes = 4096;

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
    const std::chrono::milliseconds receiveTimeout = scaled(kOneShotReceiveTimeout);

    if (!writeOnce(fd.get(), requestLine))
        throw DaemonError::writeFailed();

    // Bytes are gathered until the first line feed and only then decoded, so a character
    // split across reads is decoded whole. Whatever follows the first line is ignored.
    QByteArray pending;
    std::array<char, kReplyBufferBytes> buffer{};
    for (;;) {
        // Each read waits at most the receive time-out, and not at all once waits are stopped.
        const bool readable = waitForSocket(fd.get(), POLLIN, receiveTimeout) == SocketWait::ready;
        const ssize_t count = readable ? readSome(fd.get(), buffer.data(), buffer.size()) : -1;
        if (count <= 0) {
            // End of stream, error, time-out or stop: a reply without its line feed still counts.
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

QCoro::Task<std::optional<DaemonStatus>> queryStatus(QString socketPath) {
    const QString reply =
        co_await sendRaw(std::move(socketPath), QByteArray(DaemonCommand::kStatusLine));
    co_return decodeDaemonStatus(reply.toUtf8());
}

QCoro::Task<DaemonResponse> sendCommand(QString socketPath, nlohmann::json command) {
    const QByteArray line = serializeCommandLine(command);
    const QString reply = co_await sendRaw(std::move(socketPath), line);
    co_return readDaemonResponse(reply.toUtf8());
}

} // namespace kindrel
