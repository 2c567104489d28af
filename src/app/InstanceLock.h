#pragma once

#include <QString>

namespace kindrel {

// The claim of one running instance per user: an exclusive lock on a file in the user's
// runtime directory, held for as long as this object lives (the life of the process). Of two
// instances started at the same moment exactly one gets it; the lock goes with the process,
// however it ends, so a crashed instance leaves no claim behind.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { acquired, heldByAnother, failed };
    Result acquire();

    static QString path();

private:
    int m_fd = -1;
};

} // namespace kindrel
