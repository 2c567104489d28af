#pragma once

#include <QMap>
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
enum class KeychainVariant;

// The credentials file ("gui-credentials.json" in the Kindrel data directory), owner-only,
// replaced atomically, with lazy migration of older keychain items. Reads the file afresh
// on every call, so any number of stores may work on the one file.
class CredentialStore {
public:
    // The app's store. Linux has no keychain older versions wrote to, so it has no migration
    // source and works from its file alone.
    static CredentialStore& shared();

    // A store that moves items it does not find in the file from `migrationSource` (not
    // owned, must outlive the store) into the file; null: no migration source.
    explicit CredentialStore(Keychain* migrationSource);

    std::optional<QString> load(const QString& key);
    bool save(const QString& value, const QString& key);
    bool remove(const QString& key); // "delete": always true

    QString credentialsFilePath() const;

private:
    bool ensureCredentialsDirectory() const;
    QMap<QString, QString> readCredentialsFile() const;
    void removeFromFile(const QString& key) const;
    std::optional<QString> readKeychainItem(const QString& key, KeychainVariant variant) const;
    void deleteKeychainItem(const QString& key, KeychainVariant variant) const;
    void migrate(const QString& key, const QString& value, KeychainVariant source);

    // The keychain service name of the migrated items: the application identifier.
    const QString m_service;
    Keychain* const m_migrationSource;
};

} // namespace kindrel
