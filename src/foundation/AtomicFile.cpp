#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

// Removes the hidden temporaries of `fileName` that a writer killed mid-write left behind:
// each may hold the old or new secret contents under a name nobody reads.
void removeStaleTemporaries(const QByteArray& directory, const QString& fileName) {
    const QDir folder(QFile::decodeName(directory));
    const QStringList stale =
        folder.entryList({QLatin1Char('.') + fileName + QStringLiteral(".??????")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : stale)
        ::unlink(QFile::encodeName(folder.filePath(name)).constData());
}

// An unnamed file in the directory (Linux O_TMPFILE): a writer killed while writing it leaves
// nothing behind. -1 where the file system does not support it.
int openUnnamed(const QByteArray& directory, mode_t mode) {
#ifdef O_TMPFILE
    return ::open(directory.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
    Q_UNUSED(directory);
    Q_UNUSED(mode);
    return -1;
#endif
}

// Gives the unnamed file behind `fd` the temporary name (its XXXXXX replaced), retrying on a
// name already taken. False with errno set on failure.
bool nameUnnamed(int fd, QByteArray& temporaryPath) {
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray suffix =
            QByteArray::number(QRandomGenerator::global()->bounded(0x1000000), 16)
                .rightJustified(6, '0');
        temporaryPath.replace(temporaryPath.size() - 6, 6, suffix);
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, temporaryPath.constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

std::optional<QString> replaceFileAtomically(const QString& path, const QByteArray& contents,
                                             mode_t mode) {
    const QFileInfo target(path);
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
    const QByteArray directory = QFile::encodeName(target.absolutePath());
    // A hidden sibling of the target: rename only replaces atomically within one file system.
    QByteArray temporaryPath = directory + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";

    removeStaleTemporaries(directory, target.fileName());

    // The content is written to an unnamed file where the file system allows it, which gets
    // its temporary name only once complete, just before the rename. Elsewhere mkostemp
    // creates the named file exclusively with mode 0600 at most. Either way fchmod then gives
    // it exactly `mode` (the umask may have taken bits away) while it is still empty.
    int fd = openUnnamed(directory, mode);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0)
        return describeErrno("Cannot create temporary file", errno);

    const char* failedStep = nullptr;
    if (::fchmod(fd, mode) != 0)
        failedStep = "Cannot set permissions";
    else if (!writeAll(fd, contents))
        failedStep = "Cannot write";
    else if (::fsync(fd) != 0)
        failedStep = "Cannot flush";
    else if (unnamed && !nameUnnamed(fd, temporaryPath))
        failedStep = "Cannot create temporary file";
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
