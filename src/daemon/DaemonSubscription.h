#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kindrel {

// The long-lived subscription: connects, writes the subscribe line, then reads status and
// event lines until the daemon closes the connection. The reader has a thread of its own;
// every signal is delivered on the thread that owns this object (the main thread), in
// arrival order. Destroying the object stops the reader promptly, even while it is blocked.
class DaemonSubscription : public QObject {
    Q_OBJECT
public:
    explicit DaemonSubscription(QString socketPath, QObject* parent = nullptr);
    ~DaemonSubscription() override;

    void start();

signals:
    void subscribed();               // the subscribe line was written
    void failed();                   // connect or subscribe write failed; nothing more follows
    void lineReceived(QString line); // one complete, non-empty, valid UTF-8 line
    void disconnected();             // the connection ended; nothing more follows

private:
    class Reader;
    QString m_socketPath;
    std::unique_ptr<Reader> m_reader;
};

} // namespace kindrel
