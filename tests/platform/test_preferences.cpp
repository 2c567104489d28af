/*
 * Checks the preferences against the file on disk, and not just through their own getters. Each
 * test starts from reset stores, writes through the static Preferences calls and then compares
 * what this process sees with what onDisk or fileStamp finds in the file. That shows when a batch
 * is written out, that setting unchanged values leaves the file alone, and what typed keys give
 * when nothing usable is stored.
 */
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <sys/stat.h>

#include <utility>

using namespace kindrel;

class PreferencesTest : public QObject {
    Q_OBJECT

    // The value the file on disk holds for the key ("key=value" lines), as another process
    // would read it; this process's QSettings objects share their unwritten changes.
    static std::optional<QString> onDisk(const QString& key) {
        QFile file(Preferences::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The "=" belongs to the prefix, so a search for "a" does not stop at a line "after=x".
        const QString prefix = key + QLatin1Char('=');
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return std::nullopt;
    }

    // Identifies one write of the file: every write replaces it with a new one.
    static std::pair<ino_t, long> fileStamp() {
        struct stat info {};
        // Without a file the stamp is {0, 0}. Two such stamps are equal, so a caller has to rule
        // this case out before it takes equal stamps for "not written".
        if (::stat(Preferences::filePath().toLocal8Bit().constData(), &info) != 0)
            return {0, 0};
        return {info.st_ino, info.st_mtim.tv_nsec};
    }

private slots:
    void init() { test::resetStores(); }

    void writesReachTheDiskWhenTheOutermostBatchCloses() {
        Preferences::setString("kept", "old");
        QCOMPARE(onDisk("kept"), std::optional<QString>("old"));
        {
            const Preferences::Batch outer;
            Preferences::setString("a", "1");
            {
                // Closing this batch must not write while the outer one is open: the checks behind
                // its block still find the old file.
                const Preferences::Batch inner;
                Preferences::setBoolean("b", true);
                Preferences::remove("kept");
            }
            // Written for this process, not yet for the file.
            QCOMPARE(Preferences::string("a"), std::optional<QString>("1"));
            QCOMPARE(Preferences::boolean("b"), std::optional<bool>(true));
            QVERIFY(!Preferences::contains("kept"));
            QCOMPARE(onDisk("a"), std::nullopt);
            QCOMPARE(onDisk("kept"), std::optional<QString>("old"));
        }
        QCOMPARE(onDisk("a"), std::optional<QString>("1"));
        QCOMPARE(onDisk("b"), std::optional<QString>("true"));
        QCOMPARE(onDisk("kept"), std::nullopt);

        Preferences::setString("after", "x"); // no batch open: written at once
        QCOMPARE(onDisk("after"), std::optional<QString>("x"));
    }

    void unchangedValuesWriteNothing() {
        using namespace PreferenceKeys;
        Preferences::set(deviceId, qint64(7));
        Preferences::set(memberType, QStringLiteral("child"));
        Preferences::set(cachedDaemonTimestamp, 1765860000.25);
        const auto written = fileStamp();
        QVERIFY(written.first != 0);
        {
            const Preferences::Batch batch;
            Preferences::set(deviceId, qint64(7));
            // An optional that holds the stored value counts as unchanged, just like the plain
            // value.
            Preferences::set(memberType, std::optional<QString>("child"));
            Preferences::set(cachedDaemonTimestamp, 1765860000.25);
            Preferences::remove(memberFirstName); // not there
        }
        QCOMPARE(fileStamp(), written);

        // An empty optional removes the key. The new stamp also proves that a real change shows in
        // fileStamp, without which the equality above would mean little.
        Preferences::set(memberType, std::optional<QString>());
        QVERIFY(fileStamp() != written);
        QCOMPARE(onDisk("memberType"), std::nullopt);
    }

    void typedKeysReadTheirFallback() {
        using namespace PreferenceKeys;
        QCOMPARE(Preferences::stored(deviceId), std::nullopt);
        QCOMPARE(Preferences::value(deviceId), qint64(0));
        // Stores text under the name the typed key uses. It does not parse as an integer, so
        // stored() reports nothing and value() falls back to 0, as if the key were absent.
        Preferences::setString("deviceId", "not a number");
        QCOMPARE(Preferences::stored(deviceId), std::nullopt);
        QCOMPARE(Preferences::value(deviceId), qint64(0));
        Preferences::set(deviceId, qint64(42));
        QCOMPARE(onDisk("deviceId"), std::optional<QString>("42"));
        QCOMPARE(Preferences::value(deviceId), qint64(42));
        QCOMPARE(Preferences::value(betaChannelUnlocked), false);
        Preferences::set(betaChannelUnlocked, true);
        QCOMPARE(onDisk("betaChannelUnlocked"), std::optional<QString>("true"));
    }
};

KINDREL_TEST_MAIN(PreferencesTest)
#include "test_preferences.moc"
