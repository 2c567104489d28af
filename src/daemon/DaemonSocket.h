#pragma once

// Small POSIX helpers shared by the one-shot exchange and the subscription reader.

#include <QByteArrayView>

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
// count, 0 at end of stream, or -1 on error (including a receive time-out).
ssize_t readSome(int fd, char* buffer, size_t size);

} // namespace kindrel
