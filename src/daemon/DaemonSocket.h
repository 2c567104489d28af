#pragma once

// Small POSIX helpers shared by the one-shot exchange and the subscription reader.

#include <QByteArrayView>

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace kindrel {

// Owns a file descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

// Writes the bytes with one write, never raising SIGPIPE. True when all of them went out.
bool writeOnce(int fd, QByteArrayView bytes);

// One read of up to size bytes, retried only when a signal interrupted it. Returns the
// count, 0 at end of stream, or -1 on error.
ssize_t readSome(int fd, char* buffer, size_t size);

// How a wait on a socket ended.
enum class SocketWait { ready, timedOut, stopped, failed };

// Blocks until the socket reports one of the poll events (POLLIN, POLLOUT; an error or a
// hang-up counts as ready), the timeout passes (nullopt: no limit), or the wait is stopped:
// by the wake-up descriptor becoming readable, when one is given, or by stopSocketWaits().
SocketWait waitForSocket(int fd, short events, std::optional<std::chrono::milliseconds> timeout,
                         int wakeup = -1);

// Ends every socket wait of the daemon link at once, on every thread, for the rest of the
// process: connects and reads under way give up now, later ones give up without waiting.
// Called when the app quits, so that no thread stays blocked on a daemon that does not answer.
void stopSocketWaits();

} // namespace kindrel
