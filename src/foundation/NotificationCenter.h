#pragma once

#include <QObject>

namespace kindrel {

// The process-wide notification centre. Posting is a direct signal emission, so observers
// run on the main thread when the poster does.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    // Posts "deviceRevoked" (no sender object).
    void postDeviceRevoked() { emit deviceRevoked(); }

signals:
    void deviceRevoked();

private:
    NotificationCenter() = default;
};

} // namespace kindrel
