/*
 * Takes a non-blocking flock() on a file in the runtime directory and keeps the descriptor, and
 * with it the lock, until the object is destroyed.
 */
#include "app/InstanceLock.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kindrel {

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock; the file stays for the next instance
}

QString InstanceLock::path() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/kindrel-instance.lock");
}

InstanceLock::Result InstanceLock::acquire() {
    // Opening the file a second time would conflict with this object's own lock and report
    // heldByAnother.
    if (m_fd >= 0)
        return Result::acquired;
    const int fd =
        ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::heldByAnother : Result::failed;
    }
    m_fd = fd;
    return Result::acquired;
}

} // namespace kindrel
