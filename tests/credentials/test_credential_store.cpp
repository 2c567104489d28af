/*
 * Drives a CredentialStore backed by a fake keychain and checks it from outside, through file
 * bytes, modes, directory entries, the keychain's recorded operations and captured log lines. The
 * file comes first: load asks the keychain only for a key the file does not yield, and deletes the
 * keychain items only after the value is in the file. A failed write must leave the old file
 * unchanged and no temporary file beside it. Tests call newLogLines to drop the lines of their
 * setup before the step they check. Test values contain the word secret so that cleanup can find
 * them if they leak into the log.
 */
#include "credentials/CredentialStore.h"
#include "foundation/LogCapture.h"
#include "support/FakeKeychain.h"
#include "support/FilePermissionsEnforced.h"
#include "support/FileSizeLimitScope.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace kindrel;
using test::FakeKeychain;
using test::FilePermissionsEnforced;
using test::FileSizeLimitScope;

namespace {

// Ways to make a write fail. The file size limit cuts a write short the way a full disk
// does, and binds root as well; a read-only directory stops the temporary file from being
// created, but only for other users than root.
enum class Sabotage { FileSizeLimit, ReadOnlyDirectory, ValueWithoutJsonForm };

const QString kFileName = QStringLiteral("gui-credentials.json");

// Asks the app's shared store for the path; the store under test, which has the fake keychain,
// works on the same file.
QString credentialsPath() {
    return CredentialStore::shared().credentialsFilePath();
}
QString credentialsDirectory() {
    return QFileInfo(credentialsPath()).absolutePath();
}

// A failing stat ends the whole run through qFatal, so callers may use this only on a path that
// must exist. The return type needs the word struct because the function stat hides the type of
// the same name.
struct stat statOf(const QString& path) {
    struct stat result {};
    if (::stat(QFile::encodeName(path).constData(), &result) != 0)
        qFatal("stat %s failed", qPrintable(path));
    return result;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100600 for a
// regular file becomes 0600.
mode_t permissionsOf(const QString& path) {
    return statOf(path).st_mode & 07777;
}

// A missing file gives the same empty result as an empty one, so a test that cares about the
// difference has to check existence separately.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes past the store, so that a test can plant content the store itself would not produce. The
// modes of a new directory and file follow the current umask.
void writeCredentialsFile(const QByteArray& bytes) {
    QDir().mkpath(credentialsDirectory());
    QFile file(credentialsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What the file holds, read by a parser other than the store's own.
QVariantMap storedCredentials() {
    // Anything that is not a JSON object gives an empty map, as does a missing file.
    return QJsonDocument::fromJson(fileBytes(credentialsPath())).object().toVariantMap();
}

// Hidden and system entries are listed too, so a temporary file with a leading dot or a stray
// special file makes the comparison with the expected name fail.
QStringList directoryEntries() {
    return QDir(credentialsDirectory())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Each line of `actual` must start with the corresponding entry of `expected`; error texts
// from the operating system follow the fixed part of a line.
bool linesMatch(const QStringList& actual, const QStringList& expected) {
    // An additional or missing line is a mismatch, so tests also notice unexpected log output.
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (!actual[i].startsWith(expected[i]))
            return false;
    }
    return true;
}

// The umask belongs to the whole process. The destructor restores it even when a failing check
// returns early from a test.
class UmaskScope {
public:
    // umask returns the mask it replaces, so one call both sets the new one and saves the old.
    explicit UmaskScope(mode_t mask)
        : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

// Lets a data column carry the enum inside a QVariant. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Sabotage)

class CredentialStoreTest : public QObject {
    Q_OBJECT

    FakeKeychain keychain;
    // A store that migrates from the fake keychain, over the app's credentials file.
    CredentialStore store{&keychain};
    std::unique_ptr<LogCapture> m_log;
    // How many lines of m_log have already been handed out. It has to go back to 0 whenever m_log
    // is replaced.
    qsizetype m_linesSeen = 0;

    // Log lines written since the previous call.
    QStringList newLogLines() {
        const QStringList lines = m_log->lines();
        const QStringList fresh = lines.mid(m_linesSeen);
        m_linesSeen = lines.size();
        return fresh;
    }

private slots:
    // Removes the traces of the previous data row first and starts the log capture last, so that
    // lines written during the clean-up are not counted as the test's own.
    void init() {
        std::error_code ignored;
        // remove_all copes with a missing path and also with a plain file, which is what the
        // saveFails rows leave in place of the directory.
        std::filesystem::remove_all(QFile::encodeName(credentialsDirectory()).toStdString(),
                                    ignored);
        test::resetStores();
        // Assigned in place, because store holds the address of this member.
        keychain = FakeKeychain();
        m_log = std::make_unique<LogCapture>();
        m_linesSeen = 0;
    }

    void cleanup() {
        // Taken before the capture is destroyed on the next line.
        const QStringList lines = m_log->lines();
        m_log.reset();
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
        // A test may have left the directory at 0500. The owner needs write permission back, or an
        // ordinary user could not delete the entries in the next init.
        QFile::setPermissions(credentialsDirectory(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void saveWritesOwnerOnlySortedPrettyFile_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("existingDirectoryMode"); // -1: no directory yet
        QTest::addColumn<int>("existingFileMode");      // -1: no file yet
        QTest::newRow("fresh, usual umask") << 022 << -1 << -1;
        QTest::newRow("fresh, permissive umask") << 0 << -1 << -1;
        // This mask would turn a requested 0600 into 0400 and 0700 into 0500, so the right modes
        // come out only if the store sets them regardless of the umask.
        QTest::newRow("umask without owner write") << 0277 << -1 << -1;
        // Existing modes that are too wide have to be tightened by the first save, not merely
        // kept.
        QTest::newRow("loose directory and file, permissive umask") << 0 << 0777 << 0666;
    }
    void saveWritesOwnerOnlySortedPrettyFile() {
        QFETCH(int, umask);
        QFETCH(int, existingDirectoryMode);
        QFETCH(int, existingFileMode);
        QCOMPARE(credentialsPath(),
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kindrel/") + kFileName);

        const UmaskScope umaskScope(static_cast<mode_t>(umask));
        if (existingDirectoryMode >= 0) {
            // mkpath is subject to the umask of the row but chmod is not, so the directory gets
            // exactly the mode in the row.
            QVERIFY(QDir().mkpath(credentialsDirectory()));
            ::chmod(QFile::encodeName(credentialsDirectory()).constData(),
                    static_cast<mode_t>(existingDirectoryMode));
        }
        if (existingFileMode >= 0) {
            // The old token must be gone at the end; the comparison of the whole file below would
            // show it.
            writeCredentialsFile(R"({"deviceToken": "secret-old-token"})");
            ::chmod(QFile::encodeName(credentialsPath()).constData(),
                    static_cast<mode_t>(existingFileMode));
        }

        // The keys come unsorted and deviceToken comes twice, so the final file shows both the
        // sorting and that the later value replaces the earlier one.
        const QList<std::pair<QString, QString>> writes = {
            {CredentialKey::stableDeviceId, QStringLiteral("id-1")},
            {CredentialKey::deviceToken, QStringLiteral("secret-token-1")},
            {CredentialKey::configCode, QStringLiteral("code-1")},
            {CredentialKey::deviceToken, QStringLiteral("secret-token-2")},
        };
        for (const auto& [key, value] : writes) {
            // Modes and entries are checked after every save, not just at the end, because each
            // write could loosen them again or leave a temporary file behind.
            QVERIFY(store.save(value, key));
            QCOMPARE(
                newLogLines(),
                QStringList{QStringLiteral("info Keychain: Credential stored to file for key: ") +
                            key});
            QCOMPARE(permissionsOf(credentialsDirectory()), mode_t(0700));
            QCOMPARE(permissionsOf(credentialsPath()), mode_t(0600));
            QCOMPARE(directoryEntries(), QStringList{kFileName});
        }
        // Compared byte for byte, which fixes the indentation, the key order and the final line
        // break.
        QCOMPARE(fileBytes(credentialsPath()), QByteArray(R"({
  "configCode": "code-1",
  "deviceToken": "secret-token-2",
  "stableDeviceId": "id-1"
}
)"));
        QCOMPARE(store.load(CredentialKey::deviceToken),
                 std::optional<QString>(QStringLiteral("secret-token-2")));
        // Neither the saves nor the load of a key present in the file may touch the keychain.
        QVERIFY(keychain.operations().isEmpty());
    }

    void failedWriteKeepsOldFile_data() {
        QTest::addColumn<bool>("removing"); // else saving "stableDeviceId"
        QTest::addColumn<Sabotage>("sabotage");
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("save cut short")
            << false << Sabotage::FileSizeLimit
            << "error Keychain: Failed to write credentials file for key stableDeviceId: ";
        // This case fails before anything is written, while the JSON text is being made, and
        // therefore has a message of its own.
        QTest::newRow("save of a value without JSON form")
            << false << Sabotage::ValueWithoutJsonForm
            << "error Keychain: Failed to serialize credentials for key: stableDeviceId";
        QTest::newRow("rewrite after removal cut short")
            << true << Sabotage::FileSizeLimit
            << "error Keychain: Failed to rewrite credentials after removing key: ";
        QTest::newRow("rewrite after removal in a read-only directory")
            << true << Sabotage::ReadOnlyDirectory
            << "error Keychain: Failed to rewrite credentials after removing key: ";
    }
    void failedWriteKeepsOldFile() {
        QFETCH(bool, removing);
        QFETCH(Sabotage, sabotage);
        QFETCH(QString, expectedLog);

        // Two keys are stored so that removing configCode leaves one behind. That forces a
        // rewrite; removing the last key would delete the file instead.
        QVERIFY(store.save(QStringLiteral("code-1"), CredentialKey::configCode));
        QVERIFY(store.save(QStringLiteral("secret-token-1"), CredentialKey::deviceToken));
        const QByteArray before = fileBytes(credentialsPath());
        // Discards the lines of the two successful saves, leaving only those of the failing step
        // for the comparison.
        newLogLines();

        // Both scopes are optional so that they begin after the setup and can be ended before the
        // checks.
        std::optional<FileSizeLimitScope> sizeLimit;
        // 16 bytes are too few for any content here: the opening brace, the line break, the
        // indentation and the quoted name deviceToken already take 17.
        if (sabotage == Sabotage::FileSizeLimit)
            sizeLimit.emplace(16);
        std::optional<FilePermissionsEnforced> ordinaryUser;
        if (sabotage == Sabotage::ReadOnlyDirectory) {
            ::chmod(QFile::encodeName(credentialsDirectory()).constData(), 0500);
            // Root may write to a directory whatever its mode is, so the row means something only
            // while permissions bind this process; holds confirms that.
            ordinaryUser.emplace();
            QVERIFY(ordinaryUser->holds());
        }
        // Half of a surrogate pair has no valid UTF-8 form, so it cannot be written as JSON text.
        const QString value = sabotage == Sabotage::ValueWithoutJsonForm
                                  ? QString(QChar(0xD800)) // a lone surrogate
                                  : QStringLiteral("id-1");

        // The two calls report the failure differently. save returns false, while remove returns
        // true although configCode is still in the file, so for a removal the log line is the only
        // sign.
        if (removing)
            QVERIFY(store.remove(CredentialKey::configCode));
        else
            QVERIFY(!store.save(value, CredentialKey::stableDeviceId));
        // The limits are lifted first, so that reading the results and printing a failure are not
        // hit by them.
        sizeLimit.reset();
        ordinaryUser.reset();

        QVERIFY2(linesMatch(newLogLines(), {expectedLog}), qPrintable(m_log->lines().join('\n')));
        // Identical bytes mean that the new content was prepared elsewhere and the old file was
        // never truncated.
        QCOMPARE(fileBytes(credentialsPath()), before);
        QCOMPARE(permissionsOf(credentialsPath()), mode_t(0600));
        QCOMPARE(directoryEntries(), QStringList{kFileName});
    }

    // A directory where the file belongs makes the final rename fail, for root as well.
    void blockedRenameLeavesNoTemporaryFile() {
        QVERIFY(QDir().mkpath(credentialsPath() + QStringLiteral("/occupied")));

        QVERIFY(!store.save(QStringLiteral("secret-token-1"), CredentialKey::deviceToken));

        // Two lines are expected because save first reads the existing entries to merge the new
        // one in. That read fails on a directory and counts as empty, then the write fails as
        // well.
        QVERIFY(linesMatch(newLogLines(),
                           {QStringLiteral("error Keychain: Failed to read credentials file: "),
                            QStringLiteral("error Keychain: Failed to write credentials file for "
                                           "key deviceToken: ")}));
        // The single entry is the blocking directory itself; the temporary copy, which held the
        // token, is gone.
        QCOMPARE(directoryEntries(), QStringList{kFileName});
        QVERIFY(QFileInfo(credentialsPath()).isDir());
        QCOMPARE(QDir(credentialsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("occupied")});
    }

    // Each row sets up the file, the two keychain items and the forced failures, then lists the
    // value, the keychain calls in order, the log lines and the items that remain.
    void loadMigratesFromKeychain_data() {
        QTest::addColumn<QByteArray>("fileContent"); // empty: no file
        QTest::addColumn<QByteArray>("legacyItem");  // null: no item
        QTest::addColumn<QByteArray>("dpItem");
        QTest::addColumn<int>("legacyStatus"); // forced read status, 0: none
        QTest::addColumn<int>("dpStatus");
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<QString>("expected"); // null: absent
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<QStringList>("itemsLeft");

        // A default-constructed QByteArray is null, which the test reads as no item, in contrast
        // to an item that exists but is empty.
        const QByteArray none;
        const QString absent;
        const QString migratingLegacy =
            QStringLiteral("info Keychain: Migrating key deviceToken from legacy keychain to file");
        const QString migratingDp = QStringLiteral(
            "info Keychain: Migrating key deviceToken from data-protection keychain to file");
        const QString stored =
            QStringLiteral("info Keychain: Credential stored to file for key: deviceToken");
        const QString directoryFailed =
            QStringLiteral("error Keychain: Failed to create credentials directory: ");
        // A hit in the legacy keychain ends the search, so the data-protection item is deleted
        // without being read. The item that supplied the value is deleted first, then the other
        // one.
        const QStringList fromLegacy = {"read legacy deviceToken", "delete legacy deviceToken",
                                        "delete dp deviceToken"};
        // The same rule seen from the other side: the data-protection item supplied the value and
        // is deleted first.
        const QStringList fromDp = {"read legacy deviceToken", "read dp deviceToken",
                                    "delete dp deviceToken", "delete legacy deviceToken"};
        const QStringList bothReads = {"read legacy deviceToken", "read dp deviceToken"};

        // Items that the file makes obsolete stay in the keychain; load deletes only as part of a
        // migration.
        QTest::newRow("file wins without asking the keychain")
            << QByteArray(R"({"deviceToken": "secret-file"})") << QByteArray("secret-old")
            << QByteArray("secret-old-dp") << 0 << 0 << false << "secret-file" << QStringList{}
            << QStringList{} << QStringList{"legacy", "dp"};
        QTest::newRow("legacy only") << QByteArray() << QByteArray("secret-legacy") << none << 0
                                     << 0 << false << "secret-legacy" << fromLegacy
                                     << QStringList{migratingLegacy, stored} << QStringList{};
        QTest::newRow("data-protection only")
            << QByteArray() << none << QByteArray("secret-dp") << 0 << 0 << false << "secret-dp"
            << fromDp << QStringList{migratingDp, stored} << QStringList{};
        // The two items differ, and the legacy value wins.
        QTest::newRow("both: legacy first, both deleted")
            << QByteArray() << QByteArray("secret-legacy") << QByteArray("secret-dp") << 0 << 0
            << false << "secret-legacy" << fromLegacy << QStringList{migratingLegacy, stored}
            << QStringList{};
        // A file without the wanted key does not stop the migration, and configCode has to survive
        // the rewrite.
        QTest::newRow("other key in the file, item in legacy")
            << QByteArray(R"({"configCode": "code-1"})") << QByteArray("secret-legacy") << none << 0
            << 0 << false << "secret-legacy" << fromLegacy << QStringList{migratingLegacy, stored}
            << QStringList{};
        QTest::newRow("nowhere: absent, nothing logged")
            << QByteArray() << none << none << 0 << 0 << false << absent << bothReads
            << QStringList{} << QStringList{};
        // A read error is logged but does not end the search, and the legacy item is still deleted
        // after the other one has been migrated.
        QTest::newRow("legacy read fails, data-protection answers")
            << QByteArray() << none << QByteArray("secret-dp") << -25293 << 0 << false
            << "secret-dp" << fromDp
            << QStringList{"error Keychain: Keychain read failed for key deviceToken (dp=false): "
                           "OSStatus -25293",
                           migratingDp, stored}
            << QStringList{};
        // After two errors the value counts as absent and nothing is deleted, so the items are
        // there for a later attempt.
        QTest::newRow("both reads fail")
            << QByteArray() << QByteArray("secret-legacy") << QByteArray("secret-dp") << -25293
            << -34018 << false << absent << bothReads
            << QStringList{"error Keychain: Keychain read failed for key deviceToken (dp=false): "
                           "OSStatus -25293",
                           "error Keychain: Keychain read failed for key deviceToken (dp=true): "
                           "OSStatus -34018"}
            << QStringList{"legacy", "dp"};
        // Bytes that do not decode are passed over like a missing item, without a log line, and
        // are deleted once the other value is in the file.
        QTest::newRow("legacy item not UTF-8")
            << QByteArray() << QByteArray("\xff\xfe secret") << QByteArray("secret-dp") << 0 << 0
            << false << "secret-dp" << fromDp << QStringList{migratingDp, stored} << QStringList{};
        // The caller still gets the value although it could not be stored. Deleting the items here
        // would lose the only lasting copy.
        QTest::newRow("save fails after the legacy read: both items kept")
            << QByteArray() << QByteArray("secret-legacy") << QByteArray("secret-dp") << 0 << 0
            << true << "secret-legacy" << QStringList{"read legacy deviceToken"}
            << QStringList{migratingLegacy, directoryFailed} << QStringList{"legacy", "dp"};
        QTest::newRow("save fails after the data-protection read: item kept")
            << QByteArray() << none << QByteArray("secret-dp") << 0 << 0 << true << "secret-dp"
            << bothReads << QStringList{migratingDp, directoryFailed} << QStringList{"dp"};
    }
    void loadMigratesFromKeychain() {
        QFETCH(QByteArray, fileContent);
        QFETCH(QByteArray, legacyItem);
        QFETCH(QByteArray, dpItem);
        QFETCH(int, legacyStatus);
        QFETCH(int, dpStatus);
        QFETCH(bool, saveFails);
        QFETCH(QString, expected);
        QFETCH(QStringList, operations);
        QFETCH(QStringList, logLines);
        QFETCH(QStringList, itemsLeft);

        if (!fileContent.isEmpty())
            writeCredentialsFile(fileContent);
        // These rows have no file content, since a file could not exist below a path that is
        // itself a plain file.
        if (saveFails) {
            // A plain file where the credentials directory belongs.
            QFile blocker(credentialsDirectory());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Tests for null rather than empty, in keeping with the meaning of the column.
        if (!legacyItem.isNull())
            keychain.setItem(KeychainVariant::Legacy, CredentialKey::deviceToken, legacyItem);
        if (!dpItem.isNull())
            keychain.setItem(KeychainVariant::DataProtection, CredentialKey::deviceToken, dpItem);
        keychain.setReadStatus(KeychainVariant::Legacy, legacyStatus);
        keychain.setReadStatus(KeychainVariant::DataProtection, dpStatus);
        const QVariantMap fileBefore = storedCredentials();

        const std::optional<QString> value = store.load(CredentialKey::deviceToken);

        // Checked apart from the value, because a null QString compares equal to an empty one and
        // the next line alone would accept an empty string for an absent key.
        QCOMPARE(value.has_value(), !expected.isNull());
        QCOMPARE(value.value_or(QString()), expected);
        QCOMPARE(keychain.operations(), operations);
        QVERIFY2(linesMatch(newLogLines(), logLines), qPrintable(m_log->lines().join('\n')));
        // Built in a fixed order, legacy before dp, to match the lists in the rows.
        QStringList left;
        if (keychain.hasItem(KeychainVariant::Legacy, CredentialKey::deviceToken))
            left << "legacy";
        if (keychain.hasItem(KeychainVariant::DataProtection, CredentialKey::deviceToken))
            left << "dp";
        QCOMPARE(left, itemsLeft);

        // A migrated value is in the file next to what was there, and the next load finds it
        // without the keychain; a value the file did not take is looked up again.
        const bool inFile = !saveFails && value;
        QVariantMap fileAfter = fileBefore;
        if (inFile)
            fileAfter.insert(CredentialKey::deviceToken, expected);
        QCOMPARE(storedCredentials(), fileAfter);
        // Starts a second load with a clean record. The forced read statuses stay in force, so a
        // lookup that is repeated must make exactly the same calls.
        keychain.clearOperations();
        QCOMPARE(store.load(CredentialKey::deviceToken), value);
        QCOMPARE(keychain.operations(), inFile ? QStringList{} : operations);
    }

    // Two kinds of damage have separate messages: bytes that do not parse as JSON, and valid JSON
    // that is not an object holding only strings.
    void malformedFileReadsAsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectedLog");
        const QString unreadable =
            QStringLiteral("error Keychain: Failed to read credentials file: ");
        const QString unexpected =
            QStringLiteral("error Keychain: Credentials file has unexpected format");
        QTest::newRow("truncated JSON")
            << QByteArray(R"({"deviceToken": "secret-x")") << unreadable;
        QTest::newRow("unterminated value")
            << QByteArray("{\"deviceToken\": \"secret-x") << unreadable;
        // An existing file of zero bytes is an error and is logged, unlike a missing file, which
        // is the normal first start.
        QTest::newRow("empty file") << QByteArray("") << unreadable;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"deviceToken\": \"\xff\"}") << unreadable;
        QTest::newRow("array") << QByteArray(R"(["deviceToken", "secret-x"])") << unexpected;
        QTest::newRow("bare string") << QByteArray(R"("secret-x")") << unexpected;
        QTest::newRow("number value") << QByteArray(R"({"deviceToken": 5})") << unexpected;
        // One value of the wrong type voids the whole file. The valid configCode beside it is not
        // rescued either.
        QTest::newRow("null beside a string")
            << QByteArray(R"({"configCode": "code-1", "deviceToken": null})") << unexpected;
        QTest::newRow("nested object")
            << QByteArray(R"({"deviceToken": {"value": "secret-x"}})") << unexpected;
    }
    void malformedFileReadsAsEmpty() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expectedLog);
        writeCredentialsFile(content);

        // A damaged file does not stop load: the key counts as missing and the keychain is asked,
        // as the operations below show.
        QVERIFY(!store.load(CredentialKey::deviceToken));
        QCOMPARE(keychain.operations(),
                 (QStringList{"read legacy deviceToken", "read dp deviceToken"}));
        // Kept in a variable because a second call to newLogLines would return nothing.
        const QStringList logged = newLogLines();
        QVERIFY2(linesMatch(logged, {expectedLog}), qPrintable(m_log->lines().join('\n')));
        // The parser's error text must not quote the content. Here the check covers just the lines
        // of this load; cleanup repeats it for the whole test.
        QVERIFY2(!logged.join('\n').contains(QStringLiteral("secret")),
                 qPrintable(logged.join('\n')));

        // Nothing to remove from a file that holds nothing readable: it stays as it is.
        QVERIFY(store.remove(CredentialKey::deviceToken));
        QCOMPARE(fileBytes(credentialsPath()), content);

        // The next save starts from an empty set, so the damaged content is replaced by a file
        // with this one key.
        QVERIFY(store.save(QStringLiteral("code-2"), CredentialKey::configCode));
        QCOMPARE(storedCredentials(), (QVariantMap{{CredentialKey::configCode, "code-2"}}));
    }

    void removeDeletesFromFileAndKeychain_data() {
        QTest::addColumn<QStringList>("keysBefore");
        QTest::addColumn<QStringList>("keysAfter"); // empty: no file
        QTest::addColumn<bool>("fileUntouched");
        QTest::newRow("last key removes the file")
            << QStringList{CredentialKey::deviceToken} << QStringList{} << false;
        QTest::newRow("one of two keys")
            << QStringList{CredentialKey::configCode, CredentialKey::deviceToken}
            << QStringList{CredentialKey::configCode} << false;
        // Here not even a rewrite with the same content is allowed, which the inode comparison at
        // the end detects.
        QTest::newRow("absent key leaves the file untouched")
            << QStringList{CredentialKey::configCode} << QStringList{CredentialKey::configCode}
            << true;
        QTest::newRow("no file at all") << QStringList{} << QStringList{} << false;
    }
    void removeDeletesFromFileAndKeychain() {
        QFETCH(QStringList, keysBefore);
        QFETCH(QStringList, keysAfter);
        QFETCH(bool, fileUntouched);
        // With nothing masked out, a 0600 file after the removal can only come from the store's
        // own care.
        const UmaskScope permissiveUmask(0);
        for (const QString& key : keysBefore)
            QVERIFY(store.save(QStringLiteral("secret-") + key, key));
        const QByteArray bytesBefore = fileBytes(credentialsPath());
        // A rewrite that renames a new file into place changes the inode even if the bytes are
        // equal. Without keys there is no file, and statOf would end the run.
        const ino_t inodeBefore = keysBefore.isEmpty() ? 0 : statOf(credentialsPath()).st_ino;
        for (const KeychainVariant variant :
             {KeychainVariant::Legacy, KeychainVariant::DataProtection})
            keychain.setItem(variant, CredentialKey::deviceToken, "secret-item");
        // Drops the lines of the saves, so that the removal can be shown to log nothing.
        newLogLines();

        QVERIFY(store.remove(CredentialKey::deviceToken));

        // Both variants are deleted in every row, in this order, even when the file has no such
        // key or does not exist.
        QCOMPARE(keychain.operations(),
                 (QStringList{"delete dp deviceToken", "delete legacy deviceToken"}));
        QVERIFY(!keychain.hasItem(KeychainVariant::Legacy, CredentialKey::deviceToken));
        QVERIFY(!keychain.hasItem(KeychainVariant::DataProtection, CredentialKey::deviceToken));
        QCOMPARE(newLogLines(), QStringList{});
        // Removing the last key deletes the file instead of leaving an empty object, so there is
        // nothing more to compare.
        if (keysAfter.isEmpty()) {
            QVERIFY(!QFileInfo::exists(credentialsPath()));
            return;
        }
        QVariantMap expected;
        for (const QString& key : keysAfter)
            expected.insert(key, QStringLiteral("secret-") + key);
        QCOMPARE(storedCredentials(), expected);
        QCOMPARE(permissionsOf(credentialsPath()), mode_t(0600));
        QCOMPARE(directoryEntries(), QStringList{kFileName});
        // The same inode together with the same bytes shows that the file was left alone and not
        // replaced by an equal copy.
        if (fileUntouched) {
            QCOMPARE(fileBytes(credentialsPath()), bytesBefore);
            QCOMPARE(statOf(credentialsPath()).st_ino, inodeBefore);
        }
    }

    // Linux has no keychain to migrate from: the app's store works from its file alone,
    // silently.
    void appStoreHasNoKeychain() {
        // This store shares the file with the member store but not its fake keychain, so a key
        // missing from the file is simply absent, with no error and no log line.
        CredentialStore& appStore = CredentialStore::shared();
        QVERIFY(!appStore.load(CredentialKey::deviceToken));
        QVERIFY(appStore.remove(CredentialKey::deviceToken));
        QCOMPARE(newLogLines(), QStringList{});
        QVERIFY(appStore.save(QStringLiteral("secret-token"), CredentialKey::deviceToken));
        QCOMPARE(appStore.load(CredentialKey::deviceToken),
                 std::optional<QString>(QStringLiteral("secret-token")));
        QCOMPARE(keychain.operations(), QStringList{});
    }
};

KINDREL_TEST_MAIN(CredentialStoreTest)
#include "test_credential_store.moc"
