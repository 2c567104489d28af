#pragma once

#include <QObject>

namespace kindrel {

// The periodic app heartbeat to the family backend.
class AppHeartbeatService : public QObject {
    Q_OBJECT
public:
    static AppHeartbeatService& shared();

    // Starts the periodic heartbeat when the Mac is paired; logs and does nothing otherwise.
    void start();

signals:
    void changed();

private:
    AppHeartbeatService() = default;
};

} // namespace kindrel
