#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <thread>
#include <vector>

namespace kindrel::test {

// A real Unix-socket peer for transport tests. Each served connection runs a script on a
// thread of its own with plain blocking POSIX calls, so the peer can stay silent, split its
// writes or close at any moment. No call blocks for good: waiting for a client, reading and
// waiting for a close each give up after 20 s, so a client that misbehaves fails its test
// fast instead of hanging it.
class ScriptedSocketServer {
public:
    class Connection {
    public:
        // Reads up to the next line feed (not included); what was read so far at end of
        // stream or when the client stays silent too long. Every line read is recorded in the
        // server's received().
        QByteArray readLine();
        void write(QByteArrayView bytes);
        // Writes the chunks one by one with a short pause between them, so that the client
        // most likely sees them in separate reads.
        void writeChunks(const QByteArrayList& chunks);
        // Blocks until the client closes its end; false if bytes arrive first or it does not
        // close in time.
        bool waitForClose();

    private:
        friend class ScriptedSocketServer;
        Connection(ScriptedSocketServer& server, int fd)
            : m_server(server)
            , m_fd(fd) {}
        ScriptedSocketServer& m_server;
        int m_fd;
        QByteArray m_buffered;
    };
    using Script = std::function<void(Connection&)>;

    // Binds and listens on the path (a stale file there is removed first).
    explicit ScriptedSocketServer(QString path);
    // Ends every running script's wait for a client or for its bytes, waits for the scripts,
    // then closes the listener and removes the path.
    ~ScriptedSocketServer();
    ScriptedSocketServer(const ScriptedSocketServer&) = delete;
    ScriptedSocketServer& operator=(const ScriptedSocketServer&) = delete;

    QString path() const { return m_path; }
    // Accepts the next connection in the background, runs the script on it and closes it.
    void serveNext(Script script);
    // Waits until the scripts started so far have finished.
    void waitForScripts();
    // Lines the scripts have read, in order.
    QByteArrayList received() const;

private:
    QString m_path;
    int m_listener = -1;
    std::vector<std::thread> m_scripts;
    mutable QMutex m_mutex;
    QByteArrayList m_received;
    QSet<int> m_open; // connections whose script runs
};

} // namespace kindrel::test
