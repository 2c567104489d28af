#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QFile>

using namespace kindrel;

class PreferencesBatchTest : public QObject {
    Q_OBJECT

    // The value the file on disk holds for the key ("key=value" lines), as another process
    // would read it; this process's QSettings objects share their unwritten changes.
    static std::optional<QString> onDisk(const QString& key) {
        QFile file(Preferences::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString prefix = key + QLatin1Char('=');
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return std::nullopt;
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
};

KINDREL_TEST_MAIN(PreferencesBatchTest)
#include "test_preferences_batch.moc"
