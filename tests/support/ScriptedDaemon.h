#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

class QLocalSocket;

namespace kindrel::test {

// A daemon for tests on a real Unix socket. It records every line it receives, answers each
// one-shot command with the reply queued for that command (or the command's default reply),
// can hold replies back until the test releases them, and lets the test push lines to the
// subscribers or drop them.
class ScriptedDaemon : public QObject {
    Q_OBJECT
public:
    explicit ScriptedDaemon(QString socketPath, QObject* parent = nullptr);
    ~ScriptedDaemon() override;

    bool listen();
    bool isListening() const { return m_server.isListening(); }
    // Stops listening and closes every connection.
    void stop();

    // The next one-shot "command" is answered with this line (a line feed is added); a null
    // line hangs up without answering.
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

    // Writes the bytes as they are to every subscriber.
    void pushRaw(const QByteArray& bytes);
    // Writes one line (a line feed is added) to every subscriber.
    void push(const QByteArray& line) { pushRaw(line + '\n'); }
    // Closes every subscriber's connection.
    void dropSubscribers();

signals:
    void commandReceived(const QByteArray& line);
    void subscribed();

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& line);

    QString m_socketPath;
    QLocalServer m_server;
    QHash<QLocalSocket*, QByteArray> m_pending; // bytes before the first line feed
    QList<QPointer<QLocalSocket>> m_subscribers;
    QQueue<QPointer<QLocalSocket>> m_held;
    QHash<QString, QQueue<QByteArray>> m_queued;
    QHash<QString, QByteArray> m_defaults;
    QList<QByteArray> m_commands;
    int m_subscribeCount = 0;
    bool m_hold = false;
};

} // namespace kindrel::test
