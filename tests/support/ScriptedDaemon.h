#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QLocalSocket;
class QSocketNotifier;

namespace kindrel::test {

// A daemon for tests on a real Unix socket, served in one of two ways.
//
// Routed (the default): connections are handled on the event loop like the real daemon's. It
// records every line it receives, answers each one-shot command with the reply queued for that
// command (or the command's default reply), can hold replies back until the test releases them,
// and lets the test push lines to the subscribers or drop them.
//
// Scripted: serveNext() runs a script on the next connection, on a thread of its own with plain
// blocking POSIX calls, so the peer can stay silent, split its writes or close at any moment
// while the client under test blocks the main thread. Once a script is queued the daemon serves
// only scripted connections.
//
// No wait blocks for good: a script waiting for a client, reading or waiting for a close gives
// up after 20 s, and destroying the daemon wakes every script still waiting, so a client that
// misbehaves fails its test fast instead of hanging it until CTest's limit.
class ScriptedDaemon : public QObject {
    Q_OBJECT
public:
    class Connection {
    public:
        // Reads up to the next line feed (not included); what was read so far at end of
        // stream or when the client stays silent too long. Every line read is recorded in the
        // daemon's received().
        QByteArray readLine();
        void write(QByteArrayView bytes);
        // Writes the chunks one by one with a short pause between them, so that the client
        // most likely sees them in separate reads.
        void writeChunks(const QByteArrayList& chunks);
        // Blocks until the client closes its end; false if bytes arrive first or it does not
        // close in time.
        bool waitForClose();

    private:
        friend class ScriptedDaemon;
        Connection(ScriptedDaemon& daemon, int fd)
            : m_daemon(daemon)
            , m_fd(fd) {}
        ScriptedDaemon& m_daemon;
        int m_fd;
        QByteArray m_buffered;
    };
    using Script = std::function<void(Connection&)>;

    explicit ScriptedDaemon(QString socketPath, QObject* parent = nullptr);
    // Wakes every script still waiting for a client or for its bytes, waits for the scripts,
    // then stops.
    ~ScriptedDaemon() override;

    QString path() const { return m_socketPath; }
    // Binds and listens on the path (a stale file there is removed first).
    bool listen();
    bool isListening() const { return m_listener >= 0; }
    // Stops listening and closes every routed connection.
    void stop();

    // Scripted: accepts the next connection in the background, runs the script on it and
    // closes it.
    void serveNext(Script script);
    // Waits until the scripts started so far have finished.
    void waitForScripts();
    // Lines the scripts have read, in order.
    QByteArrayList received() const;

    // Routed: the next one-shot "command" is answered with this line (a line feed is added); a
    // null line hangs up without answering.
    void queueReply(const QString& command, const QByteArray& line);
    void queueHangUp(const QString& command) { queueReply(command, QByteArray()); }
    // What a "command" is answered with when nothing is queued for it; {"result":"ok"} unless set.
    void setDefaultReply(const QString& command, const QByteArray& line);
    // While holding, one-shot commands are recorded but left unanswered.
    void setHoldReplies(bool hold);
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Answers the oldest held command with the given line (a null line hangs up).
    void answerHeld(const QByteArray& line);

    // Command lines received on one-shot connections, in order, without their line feed.
    QList<QByteArray> commands() const { return m_commands; }
    // The "command" values of those lines.
    QStringList commandNames() const;
    int subscribeCount() const { return m_subscribeCount; }
    // Subscribers whose connection is still open.
    int subscriberCount() const;
    // Routed connections accepted so far, those still open, and the bytes they sent.
    int connectionCount() const { return m_connectionCount; }
    int openConnectionCount() const;
    qsizetype bytesReceived() const { return m_bytesReceived; }

    // Writes the bytes as they are to every subscriber.
    void pushRaw(const QByteArray& bytes);
    // Writes one line (a line feed is added) to every subscriber.
    void push(const QByteArray& line) { pushRaw(line + '\n'); }
    // Closes every subscriber's connection.
    void dropSubscribers();

private:
    void acceptRouted();
    void readFrom(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& line);
    // Ends the waits of every running script.
    void wakeScripts();

    QString m_socketPath;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;

    // Scripted.
    std::vector<std::thread> m_scripts;
    mutable QMutex m_mutex;
    QByteArrayList m_received;
    QSet<int> m_open; // connections whose script runs

    // Routed.
    QList<QPointer<QLocalSocket>> m_connections;
    QHash<QLocalSocket*, QByteArray> m_pending; // bytes before the first line feed
    QList<QPointer<QLocalSocket>> m_subscribers;
    QQueue<QPointer<QLocalSocket>> m_held;
    QHash<QString, QQueue<QByteArray>> m_queued;
    QHash<QString, QByteArray> m_defaults;
    QList<QByteArray> m_commands;
    int m_subscribeCount = 0;
    int m_connectionCount = 0;
    qsizetype m_bytesReceived = 0;
    bool m_hold = false;
};

} // namespace kindrel::test
