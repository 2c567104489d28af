/*
 * Keeps the local side of a pairing: it reads the stored state at start-up, completes it after a
 * pair request, adopts it from the daemon and erases it. The credential store and the preferences
 * hold the state, and the observable fields are set from them or together with them. In a new
 * pairing pairDevice comes first and stores the token and device id; saveCredentials then adds the
 * configuration code and publishes the result. Updates to several fields run under a batch, so
 * listeners hear of them once.
 */
#include "pairing/PairingService.h"

#include "credentials/CredentialStore.h"
#include "foundation/Log.h"
#include "foundation/Signposts.h"
#include "foundation/TaskStarter.h"
#include "pairing/PairingError.h"
#include "pairing/PairingHooks.h"
#include "platform/AppInfo.h"
#include "platform/Preferences.h"
#include "platform/SecureRandom.h"

namespace kindrel {

namespace {

qint64 storedDeviceId() {
    return Preferences::value(PreferenceKeys::deviceId);
}

// Stands in until the application installs its hooks.
PairingHooks g_noHooks;

} // namespace

PairingService& PairingService::shared() {
    static PairingService* instance = new PairingService; // lives as long as the process
    return *instance;
}

PairingService::PairingService()
    : m_hooks(&g_noHooks) {
    // The first call of shared() therefore pays for the credential reads.
    readStoredPairing();
}

void PairingService::setHooks(PairingHooks* hooks) {
    // Null is swapped for the default object, so m_hooks is never null and hooks() can dereference
    // it unchecked.
    m_hooks = hooks ? hooks : &g_noHooks;
}

void PairingService::readStoredPairing() {
    // Declared before the branches so that it covers the assignments of either one until the
    // method returns.
    const auto published = m_changes.batch();
    // Each read may migrate a credential from the keychain, which makes these reads the slow
    // part of start-up worth watching.
    const Signposts::IntervalId interval =
        Signposts::beginInterval(QStringLiteral("PairingCredentialReads"));
    if (hasCompleteCredentials()) {
        assign(m_isPaired, true);
        assign(
            m_profileName,
            Preferences::stored(PreferenceKeys::pairedProfileName).value_or(kDefaultProfileName));
        assign(m_memberType, Preferences::stored(PreferenceKeys::memberType));
        assign(m_familyName, Preferences::stored(PreferenceKeys::memberFamilyName));
        assign(m_memberFirstName, Preferences::stored(PreferenceKeys::memberFirstName));
    } else {
        // A partial state is left as it is: the daemon's first status decides.
        if (hasAnyCredentials())
            log::pairing.info(
                QStringLiteral("Partial pairing state detected, waiting for daemon status"));
        // Both branches set all five fields, so running this again after the stores changed leaves
        // no old value behind.
        publishUnpaired();
    }
    Signposts::endInterval(interval);
}

bool PairingService::hasCompleteCredentials() const {
    CredentialStore& keychain = CredentialStore::shared();
    const std::optional<QString> configCode = keychain.load(CredentialKey::configCode);
    const std::optional<QString> deviceToken = keychain.load(CredentialKey::deviceToken);
    // With a token, an empty configuration code and device id 7, this gives false while
    // hasAnyCredentials gives true; that combination is the partial state readStoredPairing logs.
    return configCode && !configCode->isEmpty() && deviceToken && !deviceToken->isEmpty() &&
           storedDeviceId() > 0;
}

bool PairingService::hasAnyCredentials() const {
    CredentialStore& keychain = CredentialStore::shared();
    return keychain.load(CredentialKey::configCode) || keychain.load(CredentialKey::deviceToken) ||
           storedDeviceId() > 0;
}

QString PairingService::generateDeviceToken() {
    constexpr qsizetype kTokenBytes = 32;
    const std::optional<QByteArray> bytes = secureRandomBytes(kTokenBytes);
    if (!bytes)
        throw PairingError::networkError(PairingMessage::secureRandomUnavailable);
    // Each byte becomes two digits, so 0x0a gives "0a" and 32 bytes give 64 characters.
    return QString::fromLatin1(bytes->toHex());
}

void PairingService::saveCredentials(const PairDeviceResponse& response,
                                     const std::optional<QString>& profileName) {
    CredentialStore& keychain = CredentialStore::shared();
    // Saved before any preference or field is touched, so a failure leaves only what pairDevice
    // stored to be undone.
    if (!keychain.save(response.configCode, CredentialKey::configCode)) {
        // Undone locally although the backend has registered the device: a half-stored
        // pairing would look paired to nobody and partial to the next start-up. A pairing
        // the computer had before went with the token and device id the pair request
        // replaced, so the computer is published as unpaired.
        keychain.remove(CredentialKey::configCode);
        keychain.remove(CredentialKey::deviceToken);
        Preferences::remove(PreferenceKeys::deviceId);
        publishUnpaired();
        throw PairingError::storageError(PairingMessage::failedToStoreConfigCode);
    }
    // Only an absent name falls through to the next source; an empty string counts as given and is
    // kept.
    const QString name = profileName.value_or(response.profileName.value_or(kDefaultProfileName));
    const auto published = m_changes.batch();
    Preferences::set(PreferenceKeys::pairedProfileName, name);
    updateMemberType(response.memberType);
    assign(m_isPaired, true);
    assign(m_profileName, name);
    log::pairing.info(QStringLiteral("Credentials saved"));
}

// Writes no credential and leaves the member type as it is; the profile fetch may fill that in
// later if none is stored.
void PairingService::restoreFromDaemon(const QString& profileName) {
    log::pairing.info(QStringLiteral("Restoring pairing state from daemon: %1").arg(profileName));
    {
        // The inner scope ends this batch before the profile fetch is started, so the restored
        // state is one update and the fetched profile another.
        const auto published = m_changes.batch();
        Preferences::set(PreferenceKeys::pairedProfileName, profileName);
        // A device name that is already stored wins; the host name, or "Mac" when that is empty,
        // only fills the gap.
        if (!Preferences::contains(PreferenceKeys::pairedDeviceName)) {
            const QString hostName = AppInfo::current().hostName;
            Preferences::set(PreferenceKeys::pairedDeviceName,
                             hostName.isEmpty() ? QStringLiteral("Mac") : hostName);
        }
        assign(m_isPaired, true);
        assign(m_profileName, profileName);
        assign(m_familyName, Preferences::stored(PreferenceKeys::memberFamilyName));
        assign(m_memberFirstName, Preferences::stored(PreferenceKeys::memberFirstName));
    }
    fetchMemberProfileSoon();
}

void PairingService::fetchMemberProfileSoon() {
    startTask(
        this, [this] { return fetchMemberProfile(); },
        logFailure(log::pairing, QStringLiteral("Member profile fetch")));
}

bool PairingService::isChildOrTeen() const {
    if (!m_memberType)
        return false;
    // QString::toLower ignores the system locale, so "CHILD" matches under Turkish settings too.
    const QString lowered = m_memberType->toLower();
    return lowered == QLatin1String("child") || lowered == QLatin1String("teen");
}

// Compared with the published field, not the store, so an unchanged value costs no write.
void PairingService::updateMemberType(std::optional<QString> value) {
    if (value == m_memberType)
        return;
    // The preference must be written before the next line, which moves the value away.
    Preferences::set(PreferenceKeys::memberType, value);
    assign(m_memberType, std::move(value));
}

void PairingService::clearCredentials() {
    CredentialStore& keychain = CredentialStore::shared();
    keychain.remove(CredentialKey::configCode);
    keychain.remove(CredentialKey::deviceToken);
    const auto published = m_changes.batch();
    {
        // Closed before publishUnpaired runs, so the preferences are already removed when the
        // fields change.
        const Preferences::Batch batch;
        Preferences::remove(PreferenceKeys::deviceId);
        // The braced list must deduce a single pointer type, so a key added here needs the same
        // type as the others.
        for (const auto* key : {&PreferenceKeys::pairedProfileName, &PreferenceKeys::memberType,
                                &PreferenceKeys::pairedDeviceName, &PreferenceKeys::memberFirstName,
                                &PreferenceKeys::memberFamilyName,
                                &PreferenceKeys::deviceConfigCode, &PreferenceKeys::deviceDohUrl})
            Preferences::remove(*key);
    }
    publishUnpaired();
    log::pairing.info(QStringLiteral("Credentials cleared"));
}

// Clears the fields only and leaves the stores alone. readStoredPairing relies on this to keep a
// partial state in place, while callers that mean to erase the pairing remove the stored values
// themselves.
void PairingService::publishUnpaired() {
    const auto published = m_changes.batch();
    assign(m_isPaired, false);
    assign(m_profileName, std::nullopt);
    assign(m_memberType, std::nullopt);
    assign(m_familyName, std::nullopt);
    assign(m_memberFirstName, std::nullopt);
}

} // namespace kindrel
