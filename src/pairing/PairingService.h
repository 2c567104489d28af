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

    // The paired member's type ("child", "teen", "parent", ...), as last published.
    std::optional<QString> memberType() const { return m_memberType; }
    // The paired member's family name from the member profile.
    std::optional<QString> familyName() const { return m_familyName; }
    // True when the member type, lower-cased, is "child" or "teen".
    bool isChildOrTeen() const;
    // Publishes a new member type and keeps the preferences key "memberType" in step (removed
    // when absent). A value equal to the published one changes and writes nothing.
    void updateMemberType(std::optional<QString> value);

signals:
    void changed();

private:
    PairingService();

    void setMemberType(std::optional<QString> value);

    std::optional<QString> m_memberType;
    std::optional<QString> m_familyName;
};

} // namespace kindrel
