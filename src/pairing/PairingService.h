#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kindrel {

// The Mac's pairing with a family account, as the daemon link needs it: whether the Mac is
// paired, the name of its profile, and the hooks the daemon link calls when the daemon knows
// a pairing the application does not.
class PairingService : public QObject {
    Q_OBJECT
public:
    static PairingService& shared();

    // Paired when the credential store holds a non-empty "configCode" and "deviceToken" and
    // the preferences hold a "deviceId" above 0. Read from the stores on every call.
    bool isPaired() const;
    // "pairedProfileName", or "Protected Device" when it is missing; absent when not paired.
    std::optional<QString> profileName() const;

    // Adopts a pairing that only the daemon knows. Logs the profile name.
    void restoreFromDaemon(const QString& profileName);
    // Fetches the paired member's profile from the backend. Handles its own failures.
    QCoro::Task<void> fetchMemberProfile();

signals:
    void changed();

private:
    PairingService() = default;
};

} // namespace kindrel
