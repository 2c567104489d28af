#include "pairing/PairingService.h"

#include "credentials/KeychainManager.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace kindrel {

PairingService& PairingService::shared() {
    static PairingService* instance = new PairingService; // lives as long as the process
    return *instance;
}

PairingService::PairingService()
    : m_memberType(Preferences::string(QStringLiteral("memberType")))
    , m_familyName(Preferences::string(QStringLiteral("memberFamilyName"))) {}

bool PairingService::isPaired() const {
    KeychainManager& keychain = KeychainManager::shared();
    const auto configCode = keychain.load(CredentialKey::configCode);
    const auto deviceToken = keychain.load(CredentialKey::deviceToken);
    return configCode && !configCode->isEmpty() && deviceToken && !deviceToken->isEmpty() &&
           Preferences::integer(QStringLiteral("deviceId")).value_or(0) > 0;
}

std::optional<QString> PairingService::profileName() const {
    if (!isPaired())
        return std::nullopt;
    return Preferences::string(QStringLiteral("pairedProfileName"))
        .value_or(QStringLiteral("Protected Device"));
}

void PairingService::restoreFromDaemon(const QString& profileName) {
    log::pairing.info(QStringLiteral("Restoring pairing state from daemon: %1").arg(profileName));
}

QCoro::Task<void> PairingService::fetchMemberProfile() {
    // The member-profile request to the backend is not built yet: nothing is fetched.
    co_return;
}

bool PairingService::isChildOrTeen() const {
    if (!m_memberType)
        return false;
    const QString lowered = m_memberType->toLower();
    return lowered == QLatin1String("child") || lowered == QLatin1String("teen");
}

void PairingService::updateMemberType(std::optional<QString> value) {
    if (value == m_memberType)
        return;
    Preferences::setOptionalString(QStringLiteral("memberType"), value);
    setMemberType(std::move(value));
}

void PairingService::setMemberType(std::optional<QString> value) {
    m_memberType = std::move(value);
    emit changed();
}

} // namespace kindrel
