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
// ("ping", answered "pong" by the channel itself, or one for the handler such as "activate",
// "status", "show <window>"); the answer is one line. Nothing on this channel
// can change protection or pairing: the handler only reads state and opens windows.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QString& request)>;

    explicit InstanceChannel(Handler handler, QObject* parent = nullptr);

    // Starts serving; false when another live instance already serves the channel.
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
