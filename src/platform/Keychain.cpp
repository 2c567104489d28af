#include "platform/Keychain.h"

namespace kindrel {

namespace {

// Linux has no keychain of the kind older versions wrote to: there is never an item to find,
// so the credential store works from its file alone.
class NoKeychain final : public Keychain {
public:
    KeychainReadResult readItem(const QString&, const QString&, KeychainVariant) override {
        return {kKeychainItemNotFound, {}};
    }
    void deleteItem(const QString&, const QString&, KeychainVariant) override {}
};

} // namespace

Keychain& Keychain::platform() {
    static NoKeychain keychain;
    return keychain;
}

} // namespace kindrel
