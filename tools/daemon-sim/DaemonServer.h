#pragma once

#include "ReceivedLineLog.h"
#include "Wire.h"

#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <set>
#include <string>

class QLocalSocket;

namespace kindrel::sim {

// The daemon's socket: accepts connections, records every received line, hands the first
// command of each connection to the handler and answers it. A one-shot command gets one reply
// line and is then closed; {"command":"status","subscribe":true} keeps its connection as a
// subscriber that receives broadcasts. Also plays the faults scripts ask for: silence,
// refusals, scripted reply lines and replies held back.
class DaemonServer : public QObject {
    Q_OBJECT
public:
    // Returns the reply record of a command (for a subscription: the first status record).
    using CommandHandler = std::function<json(const json& command)>;

    DaemonServer(ReceivedLineLog& log, CommandHandler handler, QObject* parent = nullptr);

    // Removes a stale socket file first.
    bool listen(const QString& path);
    // Stops accepting and closes every connection, as a daemon that went down.
    void stopListening();
    bool isListening() const { return m_server.isListening(); }
    // The path of the last listen().
    QString path() const { return m_path; }
    QString errorString() const { return m_server.errorString(); }

    // Sends bytes to every subscriber; newline false leaves the line unterminated.
    void broadcast(const QByteArray& bytes, bool newline = true);
    void broadcast(const json& record) { broadcast(encode(record)); }
    void dropSubscriptions();
    int subscriberCount() const;

    // A silent daemon accepts connections and records what it reads but never answers.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }
    // The next count commands (status queries excepted) fail with the message.
    void refuseNext(int count, const std::string& message);
    // The next command with this name ("subscribe" for a subscription) is answered with these
    // exact bytes instead of being carried out.
    void scriptReply(const std::string& command, const QByteArray& bytes);
    // While held, one-shot commands with this name are carried out at once but their replies
    // are kept back, the connection open, as replies slow to reach their client. Ending the
    // hold sends the kept replies in order.
    void holdReplies(const std::string& command, bool hold);
    int heldCount() const { return static_cast<int>(m_heldReplies.size()); }

private:
    struct HeldReply {
        std::string command;
        QPointer<QLocalSocket> socket;
        QByteArray bytes;
    };

    enum class Role { AwaitingCommand, Subscriber, Done };

    void acceptConnections();
    void readLines(QLocalSocket* socket);
    void handleFirstLine(QLocalSocket* socket, const QByteArray& line);
    // The reply bytes for a command, without the final line feed where the reply has one.
    QByteArray answer(const json& command, bool isSubscription);

    ReceivedLineLog& m_log;
    CommandHandler m_handler;
    QLocalServer m_server;
    QString m_path;
    QHash<QLocalSocket*, Role> m_connections;
    bool m_silent = false;
    int m_refusals = 0;
    std::string m_refusalMessage;
    std::map<std::string, QByteArray> m_scriptedReplies;
    std::set<std::string> m_heldCommands;
    QList<HeldReply> m_heldReplies;
};

} // namespace kindrel::sim
