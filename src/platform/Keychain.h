#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kindrel {

// Status of a keychain read that found no item (errSecItemNotFound).
inline constexpr std::int32_t kKeychainItemNotFound = -25300;

// The two keychains an item may live in: the legacy one, and the one queried with the
// use-data-protection-keychain attribute set.
enum class KeychainVariant { Legacy, DataProtection };

// Outcome of reading one item: status 0 with the item's data, or a non-zero status code.
struct KeychainReadResult {
    std::int32_t status = kKeychainItemNotFound;
    QByteArray data;
};

// Generic-password items of the system keychain, addressed by service, account and variant.
// Older versions kept credentials there; the credential store only reads them once to move
// them into its file, and deletes them. Linux has no keychain of that kind, so the app's own
// store has none to read (see CredentialStore).
class Keychain {
public:
    virtual ~Keychain() = default;

    virtual KeychainReadResult readItem(const QString& service, const QString& account,
                                        KeychainVariant variant) = 0;
    // Deletes the item if there is one; the outcome is of no interest to callers.
    virtual void deleteItem(const QString& service, const QString& account,
                            KeychainVariant variant) = 0;
};

} // namespace kindrel
