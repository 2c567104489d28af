#pragma once

#include "backend/PairingRequests.h"
#include "foundation/ChangePublisher.h"
#include "pairing/PairingRecords.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kindrel {

class PairingHooks;

// The profile name shown when neither the user, the backend nor the daemon gave one.
inline const QString kDefaultProfileName = QStringLiteral("Protected Device");

// The outcome of a successful pair request.
struct PairingResult {
    PairDeviceResponse response;
    std::optional<QString> stableDeviceId; // the identifier sent with the request
};

// The Mac's pairing with a family account: previews and pairs with the backend, publishes
// whether the computer is paired and to whom, keeps the member profile and erases the pairing.
// The paired state lives in the credential store and the preferences; the observable fields
// mirror it. Lives on the main thread; changed() is published once per update, after its
// preferences are written, and only when a field changed. The app uses the one instance from
// shared().
class PairingService : public QObject {
    Q_OBJECT
public:
    static PairingService& shared();

    // Observable fields.
    bool isPaired() const { return m_isPaired; }
    std::optional<QString> profileName() const { return m_profileName; }
    std::optional<QString> memberType() const { return m_memberType; }
    std::optional<QString> familyName() const { return m_familyName; }
    // The member's first name from the last member-profile fetch (preferences key
    // "memberFirstName"); views read it here, so its change is announced like the others.
    std::optional<QString> memberFirstName() const { return m_memberFirstName; }

    // What the application does around a pairing; not owned, must outlive the service. Null
    // restores the default (nothing happens around a pairing).
    void setHooks(PairingHooks* hooks);
    PairingHooks& hooks() const { return *m_hooks; }

    // True when the member type, lower-cased, is "child" or "teen".
    bool isChildOrTeen() const;

    // Asks the backend whom the code would pair with. Throws PairingError, or the JSON
    // reader's error for an unreadable answer.
    QCoro::Task<PairingPreviewResponse> previewPairing(QString code);
    // Registers this computer with the backend under a fresh device token and the stable device
    // identifier, then stores the token and the device id. Retries once on a conflict, with
    // the same token. Throws PairingError, or the JSON reader's error for an unreadable answer.
    QCoro::Task<PairingResult> pairDevice(QString code, QString deviceName);
    // Stores the configuration code, the profile name (the argument, else the answer's, else
    // "Protected Device") and the member type, and publishes the computer as paired. When the code
    // cannot be stored the local pairing is undone, the computer is published as unpaired (a
    // pairing it had before is gone too) and storageError is thrown.
    void saveCredentials(const PairDeviceResponse& response,
                         const std::optional<QString>& profileName);
    // 32 bytes from the system's secure random source as 64 lower-case hex digits. Throws
    // PairingError when the source fails, so no weak token is ever made.
    static QString generateDeviceToken();

    // Both credentials present and non-empty, and a device id above 0.
    bool hasCompleteCredentials() const;
    // Any credential present (even empty), or a device id above 0.
    bool hasAnyCredentials() const;

    // Adopts a pairing that only the daemon knows and starts a member-profile fetch.
    void restoreFromDaemon(const QString& profileName);
    // Fetches the paired member's profile from the backend and keeps it. Logs its failures
    // and never throws.
    QCoro::Task<void> fetchMemberProfile();
    // Starts fetchMemberProfile as a task of its own once the current handler has returned.
    void fetchMemberProfileSoon();
    // Publishes a new member type and keeps the preferences key "memberType" in step (removed
    // when absent). A value equal to the published one changes and writes nothing.
    void updateMemberType(std::optional<QString> value);
    // Erases the local pairing (both credentials and the pairing's preferences) and publishes
    // the computer as unpaired. The stable device identifier stays.
    void clearCredentials();

    // The start-up credential reads: sets the observable fields from the stores. Runs at
    // construction; tests run it again after changing the stores behind the service's back.
    void readStoredPairing();

signals:
    void changed();

private:
    PairingService();

    // The one setter of every observable field (see ChangePublisher).
    template <typename T, typename V> void assign(T& field, V&& value) {
        m_changes.assign(field, std::forward<V>(value));
    }

    QCoro::Task<PairDeviceResponse> sendPairRequest(PairDeviceRequest body);
    // Sets the four observable fields to the unpaired state, published once.
    void publishUnpaired();

    ChangePublisher m_changes{[this] { emit changed(); }};
    PairingHooks* m_hooks;

    // Observable fields.
    bool m_isPaired = false;
    std::optional<QString> m_profileName;
    std::optional<QString> m_memberType;
    std::optional<QString> m_familyName;
    std::optional<QString> m_memberFirstName;

    PairingRequests m_requests;
};

} // namespace kindrel
