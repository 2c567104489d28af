/*
 * Exercises how the four code cells turn edits into a pairing code, and what a fresh or
 * stepped-back view model looks like, with no simulator started. The tables hold plain ints and
 * string lists; small helpers turn them into the optional focus and the fixed cells the model
 * works with, and back for comparing. Edits go through the model, while the focus and completeness
 * rules are called directly as free functions. The last two tests cover the starting state, the
 * change signal and the step back from confirmation.
 */
#include "pairing/PairingViewModel.h"
#include "platform/AppInfo.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

using namespace kindrel;

namespace {

constexpr int kNoFocus = -1; // focusedIndex absent, in the tables

// Only -1 means no focus; 0 passes through as a real focus on the first cell.
std::optional<int> focusFromTable(int index) {
    return index == kNoFocus ? std::nullopt : std::optional<int>(index);
}

// Copies with no length check, so a table row must not list more entries than there are cells.
PairingCodeCells cellsFromTable(const QStringList& list) {
    PairingCodeCells cells;
    std::copy(list.cbegin(), list.cend(), cells.begin());
    return cells;
}

QStringList tableFromCells(const PairingCodeCells& cells) {
    return QStringList(cells.cbegin(), cells.cend());
}

} // namespace

class PairingViewModelCodeEntryTest : public QObject {
    Q_OBJECT
private slots:
    void alphabetLeavesOutLookAlikes() {
        const auto& alphabet = pairingCodeAlphabet();
        // 26 letters and 10 digits make 36; without I, L, O, 0 and 1 that leaves 31, so the size
        // shows that nothing else is missing.
        QCOMPARE(alphabet.size(), 31);
        for (const QChar excluded : QStringLiteral("ILO01abc -"))
            QVERIFY2(!alphabet.contains(excluded), qPrintable(QString(excluded)));
        for (const QChar included : QStringLiteral("AHJKMNPZ29"))
            QVERIFY2(alphabet.contains(included), qPrintable(QString(included)));
    }

    // text is the cell's whole text after the edit, as the text field reports it: an empty
    // cell receiving a key holds just that key, a filled one the old character and the key.
    void cellInput_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expectedCells");
        QTest::addColumn<int>("expectedFocus");
        const QStringList empty{"", "", "", ""};

        QTest::newRow("lower case becomes capital, focus moves")
            << empty << 0 << 0 << "a" << QStringList{"A", "", "", ""} << 1;
        QTest::newRow("letter o into empty cell") << empty << 1 << 1 << "o" << empty << 1;
        QTest::newRow("digit one into empty cell") << empty << 1 << 1 << "1" << empty << 1;
        // With no permitted character in the text, neither the cell nor the focus changes.
        QTest::newRow("zero, I, L, space, punctuation")
            << empty << 2 << 2 << "0IL .-" << empty << 2;
        // A capital letter alone is not enough; the character has to be in the alphabet.
        QTest::newRow("accented letter")
            << empty << 0 << 0 << QStringLiteral("\u00c9") << empty << 0;
        // The last permitted character of the text wins: "Bc" gives C, and focus goes to index +
        // 1, here 2.
        QTest::newRow("permitted into filled cell replaces")
            << QStringList{"A", "B", "", ""} << 2 << 1 << "Bc" << QStringList{"A", "C", "", ""}
            << 2;
        // The 1 is skipped, so B is the last permitted character and is entered again. That counts
        // as input, which is why focus moves although the cell looks unchanged.
        QTest::newRow("rejected into filled cell keeps the old one, focus moves")
            << QStringList{"A", "B", "", ""} << 1 << 1 << "B1" << QStringList{"A", "B", "", ""}
            << 2;
        // A paste is not spread over the cells: "k7xq" leaves Q in cell 0, and focus moves to cell
        // 1 even though that one is already filled.
        QTest::newRow("paste of four keeps its last, other cells untouched")
            << QStringList{"", "X", "", "Z"} << 0 << 0 << "k7xq" << QStringList{"Q", "X", "", "Z"}
            << 1;
        // Index 3 is the last cell, so there is no index 4 to move to.
        QTest::newRow("last cell fills and keeps the focus")
            << QStringList{"A", "B", "C", ""} << 3 << 3 << "h" << QStringList{"A", "B", "C", "H"}
            << 3;
        QTest::newRow("delete empties, focus stays where it was")
            << QStringList{"A", "B", "C", ""} << 3 << 2 << "" << QStringList{"A", "B", "", ""} << 3;
        // The next focus is counted from the edited cell 2, not from the old focus 1, giving 3.
        QTest::newRow("typing into a clicked cell moves focus from there")
            << QStringList{"A", "", "", ""} << 1 << 2 << "9" << QStringList{"A", "", "9", ""} << 3;
        QTest::newRow("first input without any focus")
            << empty << kNoFocus << 0 << "m" << QStringList{"M", "", "", ""} << 1;
    }
    void cellInput() {
        QFETCH(QStringList, cells);
        QFETCH(int, focus);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QStringList, expectedCells);
        QFETCH(int, expectedFocus);
        const auto model = PairingViewModel::create();
        model->setCharacters(cellsFromTable(cells));
        model->setFocusedIndex(focusFromTable(focus));

        model->enterCellText(index, text);

        QCOMPARE(tableFromCells(model->characters()), expectedCells);
        QCOMPARE(model->focusedIndex(), focusFromTable(expectedFocus));
    }

    // Each row checks two rules: whether a cell is the focused one, and which focus results when a
    // cell is first shown. Only cell 0 claims the focus, and only while nobody has it.
    void focusRule_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("focusedIndex");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("afterFirstShow");
        QTest::newRow("first cell shown, nobody focused") << 0 << kNoFocus << false << 0;
        QTest::newRow("other cell shown, nobody focused") << 2 << kNoFocus << false << kNoFocus;
        QTest::newRow("first cell shown, focus elsewhere") << 0 << 2 << false << 2;
        QTest::newRow("cell named by the focus") << 2 << 2 << true << 2;
        QTest::newRow("cell not named") << 3 << 2 << false << 2;
    }
    void focusRule() {
        QFETCH(int, index);
        QFETCH(int, focusedIndex);
        QFETCH(bool, focused);
        QFETCH(int, afterFirstShow);
        QCOMPARE(isCellFocused(index, focusFromTable(focusedIndex)), focused);
        QCOMPARE(focusedIndexOnFirstShow(index, focusFromTable(focusedIndex)),
                 focusFromTable(afterFirstShow));
    }

    void completeness_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("code");
        QTest::newRow("four filled") << QStringList{"a", "B", "7", "z"} << true << "AB7Z";
        QTest::newRow("three filled") << QStringList{"A", "B", "", "D"} << false << "ABD";
        // The joined text has four characters, yet the code is incomplete: each cell must hold
        // exactly one, so the joined length cannot decide it.
        QTest::newRow("a cell with two") << QStringList{"AB", "C", "D", ""} << false << "ABCD";
    }
    void completeness() {
        QFETCH(QStringList, cells);
        QFETCH(bool, complete);
        QFETCH(QString, code);
        QCOMPARE(isPairingCodeComplete(cellsFromTable(cells)), complete);
        // Joining works for incomplete cells too and makes capitals: a, B, 7, z gives AB7Z.
        QCOMPARE(pairingCode(cellsFromTable(cells)), code);
    }

    void initialStateAndNotifications() {
        AppInfoValues info = AppInfo::current();
        for (const QString& host : {QStringLiteral("study-pc"), QString()}) {
            info.hostName = host;
            // Has to precede create(), because the new model takes its default device name from
            // these values. An empty host name falls back to "Mac".
            AppInfo::overrideForTesting(info);
            QCOMPARE(PairingViewModel::create()->deviceName(),
                     host.isEmpty() ? QStringLiteral("Mac") : host);
        }
        AppInfo::resetForTesting();

        const auto model = PairingViewModel::create();
        QCOMPARE(tableFromCells(model->characters()), (QStringList{"", "", "", ""}));
        QVERIFY(!model->focusedIndex());
        QVERIFY(!model->isLoading());
        QVERIFY(!model->error());
        QVERIFY(model->step().is<PairingStep::CodeEntry>());
        QVERIFY(!model->dnsInfo());

        // Every assignment notifies, also one that changes nothing.
        QSignalSpy changed(model.get(), &PairingViewModel::changed);
        // Both setters are given the value the model already holds, so the two signals come from
        // assignment alone.
        model->setFocusedIndex(std::nullopt);
        model->setDeviceName(model->deviceName());
        QCOMPARE(changed.size(), 2);
    }

    void backClearsErrorAndKeepsCells() {
        const auto model = PairingViewModel::create();
        model->setCharacters(cellsFromTable({"A", "B", "C", "D"}));
        // Sets the page directly, so the step back can be tested without a preview request.
        model->setStep(PairingStep::confirmation({"Mia", "Kids", "2030-01-01T00:00:00Z"}));
        model->setError(QStringLiteral("Network error: offline"));

        model->back();

        QVERIFY(model->step().is<PairingStep::CodeEntry>());
        QVERIFY(!model->error());
        QCOMPARE(tableFromCells(model->characters()), (QStringList{"A", "B", "C", "D"}));
    }
};

KINDREL_TEST_MAIN(PairingViewModelCodeEntryTest)
#include "test_pairing_view_model_code_entry.moc"
