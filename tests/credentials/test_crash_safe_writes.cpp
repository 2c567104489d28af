// The stores killed mid-write: a child process saves credentials and preferences in a loop and
// is killed with SIGKILL at a random moment, hundreds of times. After every kill the
// credentials file holds the old or the new content as valid JSON, owner-only in an
// owner-only folder, with no other file beside it (a half-written copy would be one more
// place holding the device token), and the preferences read back whole.
// KINDREL_CRASH_ROUNDS sets the number of kills (default 150; the published campaign runs more).
#include "credentials/CredentialsFile.h"
#include "credentials/CredentialStore.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kindrel;
using namespace kindrel::test;

namespace {

int rounds() {
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("KINDREL_CRASH_ROUNDS", &ok);
    return ok && configured > 0 ? configured : 150;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The child: writes new values until it is killed. Its log lines go nowhere.
[[noreturn]] void writeForever(int round) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    for (qint64 n = 1;; ++n) {
        const QString suffix = QStringLiteral("%1-%2").arg(round).arg(n);
        CredentialStore::shared().save(QStringLiteral("token-") + suffix,
                                       CredentialKey::deviceToken);
        Preferences::set(PreferenceKeys::deviceId, n);
        Preferences::set(PreferenceKeys::pairedProfileName, QStringLiteral("profile-") + suffix);
    }
}

} // namespace

class CrashSafeWritesTest : public QObject {
    Q_OBJECT
private slots:
    void sigkillMidWriteLeavesOldOrNew() {
        CredentialStore& store = CredentialStore::shared();
        QVERIFY(store.save(QStringLiteral("code-1"), CredentialKey::configCode));
        QVERIFY(store.save(QStringLiteral("token-start"), CredentialKey::deviceToken));
        Preferences::set(PreferenceKeys::pairedProfileName, QStringLiteral("profile-start"));
        const QString path = store.credentialsFilePath();
        const QString folder = QFileInfo(path).absolutePath();

        int leftovers = 0;
        for (int round = 0; round < rounds(); ++round) {
            const pid_t child = ::fork();
            if (child == 0)
                writeForever(round);
            QVERIFY(child > 0);
            ::usleep(QRandomGenerator::global()->bounded(500, 20000));
            ::kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status));

            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const std::optional<QMap<QString, QString>> credentials =
                decodeCredentials(file.readAll());
            QVERIFY2(credentials, qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(credentials->value(CredentialKey::configCode), QStringLiteral("code-1"));
            QVERIFY(
                credentials->value(CredentialKey::deviceToken).startsWith(QLatin1String("token-")));
            QCOMPARE(modeOf(path), mode_t(0600));
            QCOMPARE(modeOf(folder), mode_t(0700));
            // Killed between naming the finished copy and renaming it, a writer leaves that
            // copy (whole, owner-only) for a few microseconds' worth of chances; the next write
            // removes it.
            const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            QVERIFY2(left.size() <= 2 && left.contains(QStringLiteral("gui-credentials.json")),
                     qPrintable(left.join(u' ')));
            if (left.size() == 2) {
                ++leftovers;
                QVERIFY(store.save(QStringLiteral("code-1"), CredentialKey::configCode));
                QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                         QStringList{QStringLiteral("gui-credentials.json")});
            }

            const QSettings preferences(Preferences::filePath(), QSettings::IniFormat);
            QCOMPARE(preferences.status(), QSettings::NoError);
            QVERIFY(preferences.value(PreferenceKeys::pairedProfileName.name)
                        .toString()
                        .startsWith(QLatin1String("profile-")));
        }
        qInfo("%d kills, %d left a finished copy behind until the next write", rounds(), leftovers);
    }
};

KINDREL_TEST_MAIN(CrashSafeWritesTest)
#include "test_crash_safe_writes.moc"
