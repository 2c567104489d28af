#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace kindrel {

// The per-user local channel between a running instance and a second invocation of the
// program: an owner-only Unix socket in the user's runtime directory. A request is one line
// for the handler ("activate", "status", "show <window>"); the answer is one line. Nothing on
// this channel can change protection or pairing: the handler only reads state and opens
// windows.
//
// Only a peer running as this user is served (its credentials are checked on every
// connection, whatever the socket's permissions), and a connection that has not sent its
// request within a few seconds is dropped.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QString& request)>;

    explicit InstanceChannel(Handler handler, QObject* parent = nullptr);

    // Starts serving. Call while holding the InstanceLock: a socket found at the path is then
    // a dead instance's and is replaced. False when the socket cannot be opened.
    bool listen();

    static QString socketPath();

    // Second-invocation side: sends one request and waits for the answer (blocking, for a
    // short command-line run). nullopt when no instance answers.
    static std::optional<QByteArray> request(const QByteArray& line, int timeoutMs = 3000);

private:
    void serveNextConnection();

    Handler m_handler;
    QLocalServer* m_server = nullptr;
};

} // namespace kindrel
