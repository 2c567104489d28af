#include "daemon/DaemonSubscription.h"

#include "daemon/DaemonProtocol.h"
#include "daemon/DaemonSocket.h"
#include "daemon/DaemonTransport.h"
#include "daemon/LineFraming.h"
#include "foundation/Log.h"
#include "foundation/Signposts.h"
#include "foundation/Utf8.h"

#include <QPointer>
#include <QScopeGuard>
#include <QStringList>

#include <array>
#include <cstdint>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kindrel {

namespace {

// Large enough that a burst of status lines is taken in one read and handed over in one call.
constexpr size_t kEventBufferBytes = 64 * 1024;
// An incomplete line longer than this is not a status or an event the daemon would send.
constexpr qsizetype kMaxLineBytes = 1024 * 1024;

} // namespace

// Runs on a thread of its own: connect, subscribe, then read until the daemon closes the
// connection or the owner stops it. Everything it reports is queued to the owner's thread;
// events still queued when the owner dies are discarded with it.
class DaemonSubscription::Reader {
public:
    Reader(DaemonSubscription* owner, QString socketPath)
        : m_owner(owner)
        , m_socketPath(std::move(socketPath))
        , m_wakeup(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_handedOver(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_thread([this] { run(); }) {}

    // Called on the owner's thread once the lines of a read have all been delivered.
    void linesHandedOver() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_handedOver.get(), &one, sizeof one);
    }

    ~Reader() {
        // Wakes the reader from its connect or its read; it returns at once, and whatever it
        // still reports is discarded with the owner.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeup.get(), &one, sizeof one);
        m_thread.join();
    }

private:
    template <typename Report> void post(Report report) {
        QMetaObject::invokeMethod(m_owner, std::move(report), Qt::QueuedConnection);
    }

    void run() {
        DaemonSubscription* owner = m_owner;
        const std::optional<UniqueFd> fd = connectAndSubscribe();
        if (!fd) {
            post([owner] { emit owner->failed(); });
            return;
        }
        post([owner] { emit owner->subscribed(); });
        if (readLines(fd->get()) == Ending::connectionEnded)
            post([owner] { emit owner->disconnected(); });
    }

    // Connects and writes the subscribe line, timed as the "SocketConnect" interval.
    std::optional<UniqueFd> connectAndSubscribe() {
        const auto interval = Signposts::beginInterval(QStringLiteral("SocketConnect"));
        const auto endInterval = qScopeGuard([interval] { Signposts::endInterval(interval); });
        // Without its wake-up descriptor the reader could not be stopped, so it does not start.
        if (!m_wakeup.isValid())
            return std::nullopt;
        const std::optional<int> connected = connectSocket(m_socketPath, m_wakeup.get());
        if (!connected)
            return std::nullopt;
        UniqueFd fd(*connected);
        if (!writeOnce(fd.get(), DaemonCommand::kSubscribeLine))
            return std::nullopt;
        return fd;
    }

    enum class Ending { connectionEnded, stopped };

    Ending readLines(int fd) {
        DaemonSubscription* owner = m_owner;
        LineSplitter splitter(kMaxLineBytes);
        std::array<char, kEventBufferBytes> buffer{};
        for (;;) {
            if (const std::optional<Ending> ending = waitUntilReadable(fd))
                return *ending;
            const ssize_t count = readSome(fd, buffer.data(), buffer.size());
            if (count <= 0)
                return Ending::connectionEnded;
            const LineSplitter::Output output = splitter.feed(QByteArrayView(buffer.data(), count));
            for (int i = 0; i < output.discardedLongLines; ++i)
                log::daemonClient.error(
                    QStringLiteral("Discarded a daemon line longer than %1 bytes")
                        .arg(kMaxLineBytes));
            // The lines of one read travel to the owner's thread together: one queued call
            // per read instead of one per line keeps a fast stream at the cost of parsing it.
            QStringList lines;
            for (const QByteArray& bytes : output.lines) {
                if (bytes.isEmpty())
                    continue;
                // A line that is not UTF-8 is dropped on its own; the next one is unaffected.
                if (std::optional<QString> line = decodeUtf8(bytes))
                    lines.append(std::move(*line));
            }
            if (lines.isEmpty())
                continue;
            post([owner, lines = std::move(lines)] {
                // The owner may stop the subscription while handling one of them; what
                // follows is dropped with it, as it would be if it had come later.
                const QPointer<DaemonSubscription> alive(owner);
                for (const QString& line : lines) {
                    if (!alive)
                        return;
                    emit owner->lineReceived(line);
                }
                alive->m_reader->linesHandedOver();
            });
            // One read in flight at a time: a daemon that writes faster than the app handles
            // its lines waits on the socket's buffer instead of filling the app's memory, and
            // the app's event loop runs between reads.
            if (const std::optional<Ending> ending = waitUntilHandedOver())
                return *ending;
        }
    }

    // Blocks until the owner has delivered the lines last posted: nullopt. Otherwise tells
    // that the owner (or the app's quit) stopped the reader.
    std::optional<Ending> waitUntilHandedOver() {
        if (!m_handedOver.isValid())
            return std::nullopt; // without its descriptor the reader does not wait
        if (const std::optional<Ending> ending = waitUntilReadable(m_handedOver.get()))
            return ending;
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_handedOver.get(), &count, sizeof count);
        return std::nullopt;
    }

    // Blocks until the descriptor has something to read (data, end of stream or an error):
    // nullopt. Otherwise tells why reading ends: the owner (or the app's quit) stopped it, or
    // the wait failed.
    std::optional<Ending> waitUntilReadable(int fd) {
        switch (waitForSocket(fd, POLLIN, std::nullopt, m_wakeup.get())) {
        case SocketWait::ready:
            return std::nullopt;
        case SocketWait::stopped:
            return Ending::stopped;
        case SocketWait::timedOut:
        case SocketWait::failed:
            break;
        }
        return Ending::connectionEnded;
    }

    DaemonSubscription* const m_owner;
    const QString m_socketPath;
    const UniqueFd m_wakeup;
    const UniqueFd m_handedOver; // counts the reads whose lines the owner has delivered
    std::thread m_thread;        // last: starts once everything it uses exists
};

DaemonSubscription::DaemonSubscription(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath)) {}

DaemonSubscription::~DaemonSubscription() = default;

void DaemonSubscription::start() {
    if (!m_reader)
        m_reader = std::make_unique<Reader>(this, m_socketPath);
}

} // namespace kindrel
