// The file-dialog save panel: its own non-modal window, what it offers, and what it answers.
#include "platform/FileDialogSavePanel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

using namespace kindrel;

namespace {

// The fields are the name filter, the default suffix and the suggested file name. The tests below
// look for the same three texts in the dialog.
SavePanelRequest textRequest() {
    return {QStringLiteral("Text files (*.txt)"), QStringLiteral("txt"),
            QStringLiteral("kindrel-diagnostics.txt")};
}

// Finds the dialogs through the application's top-level widgets. Hidden ones are left out, so a
// panel that is closed but not yet deleted no longer counts.
QList<QFileDialog*> openPanels() {
    QList<QFileDialog*> panels;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            panels << dialog;
    return panels;
}

} // namespace

class SavePanelTest : public QObject {
    Q_OBJECT
private slots:
    void panelIsItsOwnNonModalWindow() {
        FileDialogSavePanel panel;
        bool answered = false;
        panel.begin(textRequest(), [&](std::optional<QString>) { answered = true; });

        const QList<QFileDialog*> panels = openPanels();
        QCOMPARE(panels.size(), 1);
        QFileDialog* dialog = panels.first();
        // begin() returns with the dialog still open and must not have answered yet.
        QVERIFY(!answered);
        QCOMPARE(dialog->parentWidget(), nullptr);
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Text files (*.txt)")});
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
        QVERIFY(
            dialog->selectedFiles().value(0).endsWith(QStringLiteral("/kindrel-diagnostics.txt")));
        // The panel is closed and waited for, because openPanels() in a later test would find it
        // too.
        dialog->reject();
        QTRY_VERIFY(openPanels().isEmpty());
    }

    // The panel opens in the documents folder, or in the home folder where there is none,
    // whatever the directory the app was started from.
    void opensInDocumentsOrHome_data() {
        QTest::addColumn<bool>("hasDocuments");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder") << false;
    }
    void opensInDocumentsOrHome() {
        QFETCH(bool, hasDocuments);
        const QString home = QDir::homePath();
        const QString documents = home + QStringLiteral("/Documents");
        // This deletes the whole folder below QDir::homePath(), so the tests must run with a home
        // directory of their own.
        QDir(documents).removeRecursively();
        if (hasDocuments)
            QVERIFY(QDir().mkpath(documents));
        // A fresh folder that is neither expected result, so a dialog that opened in the current
        // directory would fail the comparison below.
        QTemporaryDir startedIn;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(startedIn.path()));
        FileDialogSavePanel panel;
        panel.begin(textRequest(), [](std::optional<QString>) {});
        // The working directory belongs to the whole process. It is put back before the checks,
        // which leave the function early on failure.
        QVERIFY(QDir::setCurrent(previous));

        QFileDialog* dialog = openPanels().value(0);
        QVERIFY(dialog);
        const QString expected = hasDocuments ? documents : home;
        // Canonical paths resolve symbolic links, so two spellings of one folder compare equal.
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(expected).canonicalFilePath());
        QCOMPARE(dialog->selectedFiles().value(0),
                 QDir(dialog->directory()).filePath(QStringLiteral("kindrel-diagnostics.txt")));
        dialog->reject();
        QTRY_VERIFY(openPanels().isEmpty());
        QDir(documents).removeRecursively();
    }

    void answers_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("save") << true;
        QTest::newRow("cancel") << false;
    }
    void answers() {
        QFETCH(bool, accept);
        QTemporaryDir directory;
        const QString chosen = directory.filePath(QStringLiteral("report.txt"));
        FileDialogSavePanel panel;
        // The outer optional tells whether the callback ran, the inner one is its answer. A cancel
        // gives an outer value that holds nullopt, which differs from no answer at all.
        std::optional<std::optional<QString>> answer;
        panel.begin(textRequest(), [&](std::optional<QString> path) { answer = path; });
        // QPointer turns null when the dialog is deleted, so the deletion can be watched without a
        // dangling pointer.
        QPointer<QFileDialog> dialog = openPanels().value(0);
        QVERIFY(dialog);
        dialog->selectFile(chosen);
        // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the call
        // through the base still runs the file dialog's own version.
        if (accept)
            static_cast<QDialog*>(dialog.data())->accept(); // what the Save button does
        else
            dialog->reject();
        // No event loop runs in between, so the callback must have been called before accept() or
        // reject() returned.
        QVERIFY(answer);
        QCOMPARE(*answer, accept ? std::optional<QString>(chosen) : std::nullopt);
        // The panel is gone once closed: each export makes a new one.
        QTRY_VERIFY(!dialog);
    }

    void severalPanelsAtOnce() {
        FileDialogSavePanel panel;
        int answers = 0;
        panel.begin(textRequest(), [&](std::optional<QString>) { ++answers; });
        panel.begin(textRequest(), [&](std::optional<QString>) { ++answers; });
        const QList<QFileDialog*> panels = openPanels();
        // The second begin() neither replaces nor closes the first dialog.
        QCOMPARE(panels.size(), 2);
        for (QFileDialog* dialog : panels)
            dialog->reject();
        QCOMPARE(answers, 2);
    }
};

KINDREL_TEST_MAIN(SavePanelTest)
#include "test_save_panel.moc"
