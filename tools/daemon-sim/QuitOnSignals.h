#pragma once

#include <QObject>

namespace kindrel::sim {

// Quits the Qt event loop on SIGTERM or SIGINT, so that the simulator leaves through the
// ordinary exit path and removes its socket files. The signal handler only writes a byte to
// a socket pair; the event loop reads it.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject* parent = nullptr);
};

} // namespace kindrel::sim
