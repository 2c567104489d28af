#include "support/FakeLogind.h"

#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kindrel::test {

namespace {

const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");

// A fresh lock: the caller gets the write end of a pipe, the fake keeps the read end.
QDBusUnixFileDescriptor newLock(QList<int>& readEnds) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    readEnds.append(ends[0]);
    QDBusUnixFileDescriptor writeEnd(ends[1]); // keeps its own duplicate
    ::close(ends[1]);
    return writeEnd;
}

} // namespace

FakeLogind::FakeLogind(const QDBusConnection& bus)
    : m_bus(bus) {
    m_isRegistered =
        m_bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
        m_bus.registerObject(
            kLogindPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
}

FakeLogind::~FakeLogind() {
    m_bus.unregisterObject(kLogindPath);
    m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    for (const int fd : m_lockReadEnds)
        ::close(fd);
}

void FakeLogind::prepareForSleep(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(
        kLogindPath, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << start;
    m_bus.send(signal);
}

int FakeLogind::heldLockCount() const {
    int held = 0;
    for (const int fd : m_lockReadEnds) {
        pollfd entry{fd, POLLIN, 0};
        // Nobody writes to a lock, so the read end only wakes up once the last writer is gone.
        if (::poll(&entry, 1, 0) == 0)
            ++held;
    }
    return held;
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who,
                                            const QString& why, const QString& mode,
                                            const QDBusMessage& message) {
    m_inhibitCalls.append({what, who, why, mode});
    if (m_holdsReplies) {
        message.setDelayedReply(true);
        m_heldCalls.append(message);
        return {};
    }
    return newLock(m_lockReadEnds);
}

void FakeLogind::answerHeldInhibitCalls() {
    for (const QDBusMessage& call : std::exchange(m_heldCalls, {}))
        m_bus.send(call.createReply(QVariant::fromValue(newLock(m_lockReadEnds))));
}

} // namespace kindrel::test
