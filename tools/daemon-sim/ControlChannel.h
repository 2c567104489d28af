#pragma once

#include "SimDaemon.h"

#include <QLocalServer>
#include <QObject>

class QLocalSocket;

namespace kindrel::sim {

// The scripting socket: one JSON request per line, one reply line per request ({"ok":true},
// or {"ok":false,"error":...}). Requests inject lines, set status fields, raise conditions,
// play faults and query the simulated daemon (see README.md).
class ControlChannel : public QObject {
    Q_OBJECT
public:
    explicit ControlChannel(SimDaemon& daemon, QObject* parent = nullptr);

    // Removes a stale socket file first.
    bool listen(const QString& path);
    void close() { m_server.close(); }
    QString errorString() const { return m_server.errorString(); }

private:
    using Handler = json (ControlChannel::*)(const json& request);

    void acceptConnections();
    void readLines(QLocalSocket* socket);
    json handle(const json& request);

    json inject(const json& request);
    json setFields(const json& request);
    json condition(const json& request);
    json deviceRevoked(const json& request);
    json configChanged(const json& request);
    json memberTypeChanged(const json& request);
    json dropSubscriptions(const json& request);
    json silent(const json& request);
    json refuse(const json& request);
    json scriptReply(const json& request);
    json hold(const json& request);
    json setUpdate(const json& request);
    json stableId(const json& request);
    json listenRequest(const json& request);
    json query(const json& request);

    SimDaemon& m_daemon;
    QLocalServer m_server;
};

} // namespace kindrel::sim
