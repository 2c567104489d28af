#pragma once

#include <QString>

#include <optional>

namespace kindrel {

// Credential keys.
namespace CredentialKey {
inline const QString deviceToken = QStringLiteral("deviceToken");
inline const QString configCode = QStringLiteral("configCode");
inline const QString stableDeviceId = QStringLiteral("stableDeviceId");
} // namespace CredentialKey

class Keychain;

// The credentials file ("gui-credentials.json" in the Kindrel data directory), owner-only,
// replaced atomically, with lazy migration of older keychain items. Reads the file afresh
// on every call.
class KeychainManager {
public:
    static KeychainManager& shared();

    // Uses the given keychain as the migration source (tests); null restores the platform's.
    void setKeychainForTesting(Keychain* keychain);

    std::optional<QString> load(const QString& key);
    bool save(const QString& value, const QString& key);
    bool remove(const QString& key); // "delete": always true

    QString credentialsFilePath() const;

private:
    KeychainManager() = default;
    Keychain* m_keychainOverride = nullptr;
};

} // namespace kindrel
