#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kindrel {

namespace {

QString describeErrno(const char* step, int error) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const QByteArray& contents) {
    const char* next = contents.constData();
    size_t left = static_cast<size_t>(contents.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself durable. Best effort: the data is already safe in either name.
void syncDirectory(const QByteArray& directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::optional<QString> replaceFileAtomically(const QString& path, const QByteArray& contents,
                                             mode_t mode) {
    const QFileInfo target(path);
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
    const QByteArray directory = QFile::encodeName(target.absolutePath());
    // A hidden sibling of the target: rename only replaces atomically within one file system.
    QByteArray temporaryPath = directory + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";

    // mkostemp creates the file exclusively with mode 0600 at most; fchmod then gives it exactly
    // `mode` (the umask may have taken bits away) while it is still empty.
    const int fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0)
        return describeErrno("Cannot create temporary file", errno);

    const char* failedStep = nullptr;
    if (::fchmod(fd, mode) != 0)
        failedStep = "Cannot set permissions";
    else if (!writeAll(fd, contents))
        failedStep = "Cannot write";
    else if (::fsync(fd) != 0)
        failedStep = "Cannot flush";
    int error = failedStep ? errno : 0;

    if (::close(fd) != 0 && !failedStep) {
        failedStep = "Cannot write";
        error = errno;
    }
    if (!failedStep && ::rename(temporaryPath.constData(), finalPath.constData()) != 0) {
        failedStep = "Cannot replace file";
        error = errno;
    }
    if (failedStep) {
        ::unlink(temporaryPath.constData());
        return describeErrno(failedStep, error);
    }
    syncDirectory(directory);
    return std::nullopt;
}

} // namespace kindrel
