#pragma once

#include <QObject>

namespace kindrel {

// Polls the paired member's screen-time status from the family backend.
class ScreenTimeService : public QObject {
    Q_OBJECT
public:
    static ScreenTimeService& shared();

    // Starts polling when the Mac is paired; logs and does nothing otherwise.
    void startPolling();

signals:
    void changed();

private:
    ScreenTimeService() = default;
};

} // namespace kindrel
