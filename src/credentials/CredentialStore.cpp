/*
 * Keeps credentials as a map of strings in one JSON file and pulls older keychain items into it on
 * demand. Loading tries the file first, then both keychain variants, and a value found there is
 * saved to the file before its keychain copies are deleted. Each change reads the file, alters the
 * map in memory and replaces the file as a whole, so no contents are cached between calls. Without
 * a migration source the keychain steps do nothing.
 */
#include "credentials/CredentialStore.h"

#include "credentials/CredentialsFile.h"
#include "foundation/AtomicFile.h"
#include "foundation/JsonReadError.h"
#include "foundation/Log.h"
#include "foundation/Utf8.h"
#include "platform/AppInfo.h"
#include "platform/Keychain.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace kindrel {

namespace {

// Only the owner may list or enter the directory (0700) and read or write the file (0600).
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

QString variantFlag(KeychainVariant variant) {
    return variant == KeychainVariant::DataProtection ? QStringLiteral("true")
                                                      : QStringLiteral("false");
}

KeychainVariant otherVariant(KeychainVariant variant) {
    return variant == KeychainVariant::Legacy ? KeychainVariant::DataProtection
                                              : KeychainVariant::Legacy;
}

} // namespace

CredentialStore::CredentialStore(Keychain* migrationSource)
    : m_service(AppInfo::applicationIdentifier())
    , m_migrationSource(migrationSource) {}

CredentialStore& CredentialStore::shared() {
    // The null source turns every keychain step of this instance into a no-op: load sees only the
    // file, and remove changes only the file.
    static CredentialStore instance(nullptr);
    return instance;
}

// On Linux the location is never empty: without XDG_DATA_HOME it is ~/.local/share.
QString CredentialStore::credentialsFilePath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kindrel/gui-credentials.json");
}

std::optional<QString> CredentialStore::load(const QString& key) {
    // The file wins over the keychain. Once a key is in it, older keychain items are not even
    // read, so a migrated or newly saved value cannot be replaced by a stale one.
    const QMap<QString, QString> credentials = readCredentialsFile();
    if (const auto found = credentials.constFind(key); found != credentials.cend())
        return found.value();

    // The order matters when both variants hold the key: the legacy value is taken, and migrate
    // then deletes the data-protection copy along with it.
    for (const KeychainVariant variant :
         {KeychainVariant::Legacy, KeychainVariant::DataProtection}) {
        if (const std::optional<QString> value = readKeychainItem(key, variant)) {
            // The value is returned whether or not the migration could save it, so a full disk
            // does not keep the caller from its credential.
            migrate(key, *value, variant);
            return value;
        }
    }
    return std::nullopt;
}

// Moves a keychain value into the file. The keychain copies are deleted only once the file
// holds the value, so a failed save loses nothing and the next load tries again.
void CredentialStore::migrate(const QString& key, const QString& value, KeychainVariant source) {
    const QString sourceName = source == KeychainVariant::Legacy
                                   ? QStringLiteral("legacy")
                                   : QStringLiteral("data-protection");
    log::keychain.info(
        QStringLiteral("Migrating key %1 from %2 keychain to file").arg(key, sourceName));
    // Mind the argument order: save takes the value first and the key second, the reverse of
    // migrate. Both are QStrings, so the compiler would not notice a swap.
    if (!save(value, key))
        return;
    deleteKeychainItem(key, source);
    // The other variant is cleared too. A copy left there would be found by a later load once the
    // key is gone from the file.
    deleteKeychainItem(key, otherVariant(source));
}

bool CredentialStore::save(const QString& value, const QString& key) {
    if (!ensureCredentialsDirectory())
        return false;

    // The file is written as a whole, so the entries read here are carried along with the new one.
    // Saving configCode beside an existing deviceToken writes both; saving a key again replaces
    // its value.
    QMap<QString, QString> credentials = readCredentialsFile();
    credentials.insert(key, value);
    const std::optional<QByteArray> contents = encodeCredentials(credentials);
    if (!contents) {
        log::keychain.error(QStringLiteral("Failed to serialize credentials for key: %1").arg(key));
        return false;
    }
    // The temporary file is 0600 before the token is written into it, so the file is never
    // readable by others under any name.
    if (const auto failure = replaceFileAtomically(credentialsFilePath(), *contents, kFileMode)) {
        log::keychain.error(
            QStringLiteral("Failed to write credentials file for key %1: %2").arg(key, *failure));
        return false;
    }
    log::keychain.info(QStringLiteral("Credential stored to file for key: %1").arg(key));
    return true;
}

// Clears the file entry and both keychain variants. If a keychain item stayed behind, the next
// load would migrate it back into the file and undo the removal.
bool CredentialStore::remove(const QString& key) {
    removeFromFile(key);
    deleteKeychainItem(key, KeychainVariant::DataProtection);
    deleteKeychainItem(key, KeychainVariant::Legacy);
    return true;
}

bool CredentialStore::ensureCredentialsDirectory() const {
    const std::filesystem::path directory =
        QFile::encodeName(QFileInfo(credentialsFilePath()).absolutePath()).toStdString();
    std::error_code error;
    // A directory that already exists is no error here; missing parent directories are created as
    // well.
    std::filesystem::create_directories(directory, error);
    // Sets the exact mode on an existing directory too, so one with wider permissions is narrowed
    // at the next save. It runs only after a successful creation, because this call would
    // otherwise overwrite the error to be logged.
    if (!error)
        std::filesystem::permissions(directory, static_cast<std::filesystem::perms>(kDirectoryMode),
                                     std::filesystem::perm_options::replace, error);
    if (error) {
        log::keychain.error(QStringLiteral("Failed to create credentials directory: %1")
                                .arg(QString::fromStdString(error.message())));
        return false;
    }
    return true;
}

QMap<QString, QString> CredentialStore::readCredentialsFile() const {
    const QString path = credentialsFilePath();
    // A missing file is the normal state before the first save and after the last key is removed,
    // so it gives an empty map without a log line.
    if (!QFileInfo::exists(path))
        return {};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log::keychain.error(
            QStringLiteral("Failed to read credentials file: %1").arg(file.errorString()));
        return {};
    }
    std::optional<QMap<QString, QString>> credentials;
    // Bytes that are not JSON arrive as an exception, JSON of the wrong shape as nullopt below.
    // The two are logged differently, and both give the caller an empty map.
    try {
        credentials = decodeCredentials(file.readAll());
    } catch (const JsonReadError& error) {
        log::keychain.error(QStringLiteral("Failed to read credentials file: %1")
                                .arg(QString::fromUtf8(error.what())));
        return {};
    }
    if (!credentials) {
        log::keychain.error(QStringLiteral("Credentials file has unexpected format"));
        return {};
    }
    return *credentials;
}

void CredentialStore::removeFromFile(const QString& key) const {
    QMap<QString, QString> credentials = readCredentialsFile();
    // QMap::remove returns the number of entries removed; 0 means the key was not stored, and the
    // file is left untouched.
    if (credentials.remove(key) == 0)
        return;

    const QString path = credentialsFilePath();
    // Removing the last key deletes the file instead of leaving an empty object: {deviceToken}
    // minus deviceToken leaves no file, {deviceToken, configCode} minus deviceToken leaves one
    // with configCode.
    if (credentials.isEmpty()) {
        QFile::remove(path); // on failure the old file simply stays
        return;
    }
    const std::optional<QByteArray> contents = encodeCredentials(credentials);
    if (!contents)
        return;
    if (const auto failure = replaceFileAtomically(path, *contents, kFileMode))
        log::keychain.error(
            QStringLiteral("Failed to rewrite credentials after removing key: %1").arg(*failure));
}

std::optional<QString> CredentialStore::readKeychainItem(const QString& key,
                                                         KeychainVariant variant) const {
    if (!m_migrationSource)
        return std::nullopt;
    const KeychainReadResult result = m_migrationSource->readItem(m_service, key, variant);
    // Not finding an item is the usual outcome once migration is done, so it is not logged. Any
    // other nonzero status is an error, yet load treats it like a missing item and goes on to the
    // next variant.
    if (result.status == kKeychainItemNotFound)
        return std::nullopt;
    if (result.status != 0) {
        log::keychain.error(QStringLiteral("Keychain read failed for key %1 (dp=%2): OSStatus %3")
                                .arg(key, variantFlag(variant), QString::number(result.status)));
        return std::nullopt;
    }
    return decodeUtf8(result.data);
}

void CredentialStore::deleteKeychainItem(const QString& key, KeychainVariant variant) const {
    if (m_migrationSource)
        m_migrationSource->deleteItem(m_service, key, variant);
}

} // namespace kindrel
