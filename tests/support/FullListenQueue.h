#pragma once

#include "support/TestTimeouts.h"

#include <QString>

#include <vector>

namespace kindrel::test {

// A Unix socket whose listener does not accept and whose listen queue is full, as a daemon
// stuck elsewhere looks to its clients: a new connect can only wait for room.
class FullListenQueue {
public:
    // Listens on the path (a stale file there is removed first) and fills the queue.
    explicit FullListenQueue(QString path);
    ~FullListenQueue();
    FullListenQueue(const FullListenQueue&) = delete;
    FullListenQueue& operator=(const FullListenQueue&) = delete;

    QString path() const { return m_path; }
    // Accepts and closes the connections that fill the queue, so that one waiting connect
    // gets in.
    void makeRoom();
    // Accepts the next queued connection; -1 when none arrives within the time. The caller
    // closes it.
    int acceptNext(int timeoutMs = kWaitMs);

private:
    QString m_path;
    int m_listener = -1;
    std::vector<int> m_fillers; // the client ends of the connections that fill the queue
};

} // namespace kindrel::test
