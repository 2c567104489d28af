// The login item as real files in the test's own XDG_CONFIG_HOME: created only when missing,
// never turned back on, its Exec kept on the running binary, and silent when it fails.
#include "platform/AppInfo.h"
#include "platform/DesktopEntry.h"
#include "foundation/LogCapture.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace kindrel;
using namespace kindrel::test;
using Result = LoginItem::Result;

// Needed for the result column of the data table below.
Q_DECLARE_METATYPE(LoginItem::Result)

namespace {

// Puts the fake binaries and links under one folder of the test environment, apart from the
// autostart folder that init() deletes.
QString scratch(const QString& relative) {
    return TestEnvironment::current().path(QStringLiteral("login-item/") + relative);
}

// A stand-in for the kindrel binary: a real executable file at the given place.
QString makeBinary(const QString& path) {
    // Opening a file for writing does not create its parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n");
    file.close();
    // A newly written file normally has no execute bit, and a search along PATH skips files
    // without one.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Replaces existing content and creates missing parent folders. A short write counts as failure,
// so callers can wrap the call in QVERIFY.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker text keeps a missing file apart from an empty one: a comparison then fails with
// "(unreadable)" instead of passing against empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

DesktopEntry readEntry(const QString& path) {
    return DesktopEntry::parse(readFile(path));
}

QString desktopFileName() {
    return AppInfo::applicationIdentifier() + QStringLiteral(".desktop");
}

// Qt's own warnings count as noise too: a failure must leave no trace at all.
QStringList g_qtMessages;
void recordQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_qtMessages << message;
}

} // namespace

// Each test arranges files at the autostart path, calls registerApplication() and checks both its
// result and what is left on disk. Calling it repeatedly stands for launching the app again, with
// the remembered registration carried from call to call inside one test.
class LoginItemTest : public QObject {
    Q_OBJECT
private:
    // The running binary, a link to it, and a binary that no longer exists.
    QString m_binary;
    QString m_link;
    // None of the tests creates this path; it plays the location the binary was moved away from.
    const QString m_oldBinary = QStringLiteral("/opt/kindrel-old/bin/kindrel");

    QString autostartDir() const { return QFileInfo(LoginItem::entryPath()).absolutePath(); }

private slots:
    // Runs once for the whole class. The binary has to come first, since both the link and the
    // search path are derived from it.
    void initTestCase() {
        m_binary = makeBinary(scratch(QStringLiteral("current/bin/kindrel")));
        QVERIFY(!m_binary.isEmpty());
        m_link = scratch(QStringLiteral("links/kindrel"));
        QDir().mkpath(QFileInfo(m_link).absolutePath());
        QVERIFY(QFile::link(m_binary, m_link));
        // A bare "kindrel" in an Exec finds the running binary on the search path.
        qputenv("PATH", QFileInfo(m_binary).absolutePath().toUtf8() + ':' + qgetenv("PATH"));
    }

    // Clears the remembered registration along with the files. Otherwise a missing entry would be
    // taken for one the user removed, and tests expecting "created" would fail.
    void init() {
        resetStores();
        // Two removals are needed because a failure row leaves a plain file where the folder
        // belongs: removeRecursively() deals with a folder, QFile::remove() with a file. Their
        // results are ignored, as usually at least one finds nothing to delete.
        QDir(autostartDir()).removeRecursively();
        QFile::remove(autostartDir());
    }

    void respectsAnExistingEntry_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QByteArray>("expected"); // empty: the file stays byte for byte
        // @BIN@ is the running binary quoted for Exec, @PATH@ it unquoted, @LINK@ a link to it,
        // @OLD@ a binary that is gone.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Kindrel\n";
        // The rows that are turned off also carry an outdated Exec, which shows that being
        // disabled comes first: the stale path is not repaired either.
        QTest::newRow("turned off with Hidden") << head + "Exec=@OLD@\nHidden=true\n"
                                                << Result::keptDisabled << QByteArray();
        QTest::newRow("turned off in GNOME's settings")
            << head + "Exec=@OLD@\nX-GNOME-Autostart-enabled=false\n"
            << Result::keptDisabled << QByteArray();
        QTest::newRow("turned off, blanks around the equals sign")
            << head + "Exec=@OLD@\nHidden = true\n"
            << Result::keptDisabled << QByteArray();
        QTest::newRow("starts this binary, quoted")
            << "# mine\n" + head + "Exec=@BIN@\nX-Custom=1\n"
            << Result::unchanged << QByteArray();
        QTest::newRow("starts this binary, unquoted") << head + "Exec=@PATH@\n"
                                                      << Result::unchanged << QByteArray();
        // The link and the bare name differ from the binary's path as text but lead to the same
        // file, so the Exec line is left as the user wrote it.
        QTest::newRow("starts this binary through a link") << head + "Exec=@LINK@\n"
                                                           << Result::unchanged << QByteArray();
        QTest::newRow("starts this binary by name") << head + "Exec=kindrel\n"
                                                    << Result::unchanged << QByteArray();
        // Comments, unknown keys, translations and blank lines must survive. The action group's
        // Exec also names the old binary but stays, because the update is limited to the main
        // group.
        QTest::newRow("binary moved: only Exec changes")
            << "# my own entry\n" + head +
                   "Exec=@OLD@\nComment[de]=Meins\nX-KDE-autostart-phase=2\n\n"
                   "[Desktop Action settings]\nExec=@OLD@ --show settings\n"
            << Result::execUpdated
            << "# my own entry\n" + head +
                   "Exec=@BIN@\nComment[de]=Meins\nX-KDE-autostart-phase=2\n\n"
                   "[Desktop Action settings]\nExec=@OLD@ --show settings\n";
        // The disabling keys are judged by value and not by presence: Hidden=false and an enabled
        // flag of true leave the entry active, so its Exec is repaired.
        QTest::newRow("turned on again by the user, binary moved")
            << head + "Exec=@OLD@\nHidden=false\nX-GNOME-Autostart-enabled=true\n"
            << Result::execUpdated
            << head + "Exec=@BIN@\nHidden=false\nX-GNOME-Autostart-enabled=true\n";
        QTest::newRow("disabling key only in another group")
            << head + "Exec=@OLD@\n[Other]\nHidden=true\n"
            << Result::execUpdated << head + "Exec=@BIN@\n[Other]\nHidden=true\n";
        // The new Exec line goes directly after the last key of the main group, before the blank
        // line. Appended at the end of the file it would belong to the action group.
        QTest::newRow("no Exec: added to the entry group")
            << head + "\n[Desktop Action x]\nName=X\n"
            << Result::execUpdated << head + "Exec=@BIN@\n\n[Desktop Action x]\nName=X\n";
        // A command that cannot be parsed names no program, so it is treated like an outdated one
        // and the whole line is replaced.
        QTest::newRow("Exec with an unterminated quote")
            << head + "Exec=\"/opt/kindrel\n"
            << Result::execUpdated << head + "Exec=@BIN@\n";
    }
    void respectsAnExistingEntry() {
        QFETCH(QByteArray, existing);
        QFETCH(Result, result);
        QFETCH(QByteArray, expected);
        // The paths are known only at run time, so the rows hold placeholders. The text is taken
        // by value and the fetched row stays intact, which allows filling both the existing and
        // the expected content.
        const auto fill = [this](QByteArray text) {
            return text.replace("@BIN@", quotedExecArgument(m_binary).toUtf8())
                .replace("@PATH@", m_binary.toUtf8())
                .replace("@LINK@", m_link.toUtf8())
                .replace("@OLD@", m_oldBinary.toUtf8());
        };
        QVERIFY(writeFile(LoginItem::entryPath(), fill(existing)));

        QCOMPARE(LoginItem::registerApplication(m_binary), result);
        // An empty expectation falls back to the original content, so those rows demand an
        // untouched file. The conversion to QString makes a mismatch readable in the test output.
        QCOMPARE(QString::fromUtf8(readFile(LoginItem::entryPath())),
                 QString::fromUtf8(fill(expected.isEmpty() ? existing : expected)));
        // Launching again changes nothing more.
        const Result again = LoginItem::registerApplication(m_binary);
        // A second launch reports keptDisabled again for a disabled entry. For the others it is
        // unchanged: a row that gave execUpdated must now find its own Exec acceptable.
        QCOMPARE(again, result == Result::keptDisabled ? Result::keptDisabled : Result::unchanged);
    }

    void createsTheEntryFromTheAppsDesktopEntry_data() {
        QTest::addColumn<QString>("binaryPath");
        QTest::addColumn<bool>("installedBeside");
        QTest::addColumn<QByteArray>("existing"); // null: no file
        QTest::newRow("build directory: the compiled-in entry")
            << QStringLiteral("build/src/kindrel") << false << QByteArray();
        QTest::newRow("installed tree: the entry installed with the binary")
            << QStringLiteral("prefix/bin/kindrel") << true << QByteArray();
        // The path holds spaces, double quotes, a dollar sign, backticks, a backslash and a
        // percent sign, which have a special meaning in an Exec line and must be escaped to come
        // back as the same path.
        QTest::newRow("a path that needs quoting")
            << QStringLiteral("odd dir/a \"b\" $HOME `c` d\\e 100%/bin/kindrel") << true
            << QByteArray();
        QTest::newRow("a file that is no desktop entry is replaced")
            << QStringLiteral("build/src/kindrel") << false << QByteArray("not an entry\n");
        // QByteArray("") is empty but not null, so this row does write a file, unlike the rows
        // with QByteArray().
        QTest::newRow("an empty file is replaced")
            << QStringLiteral("build/src/kindrel") << false << QByteArray("");
    }
    void createsTheEntryFromTheAppsDesktopEntry() {
        QFETCH(QString, binaryPath);
        QFETCH(bool, installedBeside);
        QFETCH(QByteArray, existing);
        const QString binary = makeBinary(scratch(binaryPath));
        QVERIFY(!binary.isEmpty());
        // Read from the Qt resources built into the program; it serves as the reference for the
        // keys the new entry must take over.
        const DesktopEntry compiledIn =
            DesktopEntry::parse(readFile(QStringLiteral(":/desktop/") + desktopFileName()));
        QVERIFY(compiledIn.hasMainGroup());
        if (installedBeside) {
            // The installed copy differs from the compiled-in entry in its Comment alone, so that
            // key reveals which of the two was used as the source.
            DesktopEntry installed = compiledIn;
            installed.setValue(QStringLiteral("Comment"),
                               QStringLiteral("as the packager left it"));
            // For prefix/bin/kindrel this leads to prefix/share/applications, the usual place
            // relative to a bin folder.
            QVERIFY(writeFile(QFileInfo(binary).absolutePath() +
                                  QStringLiteral("/../share/applications/") + desktopFileName(),
                              installed.text()));
        }
        if (!existing.isNull())
            QVERIFY(writeFile(LoginItem::entryPath(), existing));

        // Replacing an unusable file is reported as "created" too, the same as writing a missing
        // one.
        QCOMPARE(LoginItem::registerApplication(binary), Result::created);

        // Where desktops look for it: the autostart folder, named like the app's own entry.
        const QString path = TestEnvironment::current().path(QStringLiteral("config/autostart/")) +
                             desktopFileName();
        // The path is spelled out here and not taken from LoginItem::entryPath(), so a wrong
        // folder or file name there would be noticed.
        const DesktopEntry entry = readEntry(path);
        // Parsing the Exec back into a program checks the quoting by its effect: whatever the
        // escaping looks like, the original path must result. A missing Exec becomes an empty
        // string and fails the comparison.
        QCOMPARE(execProgram(entry.value(QStringLiteral("Exec")).value_or(QString())),
                 std::optional<QString>(binary));
        QCOMPARE(entry.value(QStringLiteral("X-GNOME-Autostart-enabled")),
                 std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(entry.value(QStringLiteral("Comment")),
                 installedBeside ? std::optional<QString>(QStringLiteral("as the packager left it"))
                                 : compiledIn.value(QStringLiteral("Comment")));
        for (const char* key : {"Name", "Icon", "Type", "Categories", "Keywords"})
            QCOMPARE(entry.value(QLatin1String(key)), compiledIn.value(QLatin1String(key)));
        QCOMPARE(entry.value(QStringLiteral("Icon")),
                 std::optional<QString>(AppInfo::applicationIdentifier()));
        // The entry just written must be recognised as starting this binary, also for the path
        // that needs quoting; otherwise each launch would rewrite it.
        QCOMPARE(LoginItem::registerApplication(binary), Result::unchanged);

        // What desktops read: the file passes the desktop entry validator.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        // A missing validator fails the test and does not skip it, so the format check cannot drop
        // out unnoticed.
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate missing: run scripts/install-deps");
        QProcess validate;
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
    }

    // Desktop settings turn an entry off by deleting it. After the first registration a
    // missing entry is the user's choice: it stays missing through every later launch, the
    // first launch that finds it gone says so once, and an entry the user brings back is
    // looked after again (and its next removal is news again).
    void anEntryTheUserRemovedStaysRemoved() {
        // From here on the app remembers that it registered once, which gives the missing file
        // below its meaning.
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::created);
        QVERIFY(QFile::remove(LoginItem::entryPath()));

        // The same missing file gives two results: removedByUser on the launch that notices the
        // removal, keptRemoved on the next one. Neither writes the entry again.
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::removedByUser);
        QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::keptRemoved);
        QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));

        // The restored entry names the old binary, so execUpdated proves that it is really
        // maintained again and not merely tolerated.
        QVERIFY(writeFile(LoginItem::entryPath(),
                          "[Desktop Entry]\nType=Application\nName=Kindrel\nExec=" +
                              quotedExecArgument(m_oldBinary).toUtf8() + "\n"));
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::execUpdated);
        QVERIFY(QFile::remove(LoginItem::entryPath()));
        // removedByUser and not keptRemoved: finding the restored entry has reset the earlier
        // notice.
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::removedByUser);
        QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));
    }

    // An entry that was there before the app remembered its registrations (an update from
    // a version that did not) counts as registered: removing it sticks as well.
    void anEntryFoundCountsAsRegistered() {
        QVERIFY(writeFile(LoginItem::entryPath(), "[Desktop Entry]\nType=Application\nName=Kindrel"
                                                  "\nExec=" +
                                                      quotedExecArgument(m_binary).toUtf8() +
                                                      "\n"));
        // Nothing is written to the entry in this call, yet it must leave the registration
        // remembered; without that, the next launch would create the file anew.
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::unchanged);
        QVERIFY(QFile::remove(LoginItem::entryPath()));
        QCOMPARE(LoginItem::registerApplication(m_binary), Result::removedByUser);
        QVERIFY(!QFileInfo::exists(LoginItem::entryPath()));
    }

    void failureIsReportedToTheCallerOnly_data() {
        QTest::addColumn<QString>("blocker"); // what stands where a folder or file must go
        QTest::newRow("the autostart folder is a file") << QStringLiteral("file at folder");
        QTest::newRow("the entry is a folder") << QStringLiteral("folder at entry");
    }
    void failureIsReportedToTheCallerOnly() {
        QFETCH(QString, blocker);
        // Both obstacles rely on init() having removed the autostart folder. A plain file in its
        // place prevents the folder from being created, and a folder at the entry's path prevents
        // the file from being opened for writing.
        if (blocker == QLatin1String("file at folder"))
            QVERIFY(writeFile(autostartDir(), "in the way\n"));
        else
            QVERIFY(QDir().mkpath(LoginItem::entryPath()));

        LogCapture log;
        // The list is global and would still hold messages from an earlier row.
        g_qtMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordQtMessage);
        const Result result = LoginItem::registerApplication(m_binary);
        // The previous handler goes back before the first check, because a failing QCOMPARE
        // returns from the function at once and would leave the recorder installed for later
        // tests.
        qInstallMessageHandler(previous);

        QCOMPARE(result, Result::failed);
        // Called without a category, so a line from any part of the app counts, not just one about
        // the login item.
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(g_qtMessages, QStringList());
    }
};

KINDREL_TEST_MAIN(LoginItemTest)
#include "test_login_item.moc"
