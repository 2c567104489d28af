/*
 * Fills a buffer from getrandom in a loop, since one call may deliver fewer bytes than asked, and
 * hands it out only once full.
 */
#include "platform/SecureRandom.h"

#include <cerrno>

#include <sys/random.h>

namespace kindrel {

std::optional<QByteArray> secureRandomBytes(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes.data() + filled, size_t(count - filled), 0);
        // A signal interrupted the call before any byte arrived; filled is unchanged, so the same
        // request is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        filled += got;
    }
    return bytes;
}

} // namespace kindrel
