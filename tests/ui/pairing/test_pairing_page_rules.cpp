// What the pairing window's pages enable and which progress line they show, from the view
// model's state alone.
#include "ui/display/PairingPageRules.h"

#include "support/TableTypes.h"
#include "support/TestEnvironment.h"

using namespace kindrel;
using S = std::optional<QString>;

// The data table stores its columns as meta-types, so PairingStep needs this declaration before
// addColumn and QFETCH can carry it. The macro has to stand outside every namespace, hence the
// qualified name.
Q_DECLARE_METATYPE(kindrel::PairingStep)

namespace {

// Fills the cells from the left. Texts beyond kPairingCodeLength are dropped, and cells without a
// text keep their default value, so an empty list gives the cells of an untouched page.
PairingCodeCells cells(const QStringList& texts) {
    PairingCodeCells result;
    for (int i = 0; i < kPairingCodeLength && i < texts.size(); ++i)
        result[i] = texts[i];
    return result;
}

} // namespace

class PairingPageRulesTest : public QObject {
    Q_OBJECT
private slots:
    void continueNeedsFourCellsAndNoRequest_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("four cells") << QStringList{"A", "B", "7", "K"} << false << true;
        QTest::newRow("four cells, preview running")
            << QStringList{"A", "B", "7", "K"} << true << false;
        QTest::newRow("three cells filled") << QStringList{"A", "B", "7", ""} << false << false;
        // Three filled cells again, but with the last one filled: the rule must look at every
        // cell, not just at the last.
        QTest::newRow("gap in the middle") << QStringList{"A", "", "7", "K"} << false << false;
        QTest::newRow("nothing typed") << QStringList{} << false << false;
        // A cell holds exactly one character; two in one cell do not make up for an empty one.
        QTest::newRow("two characters in a cell")
            << QStringList{"AB", "7", "K", ""} << false << false;
    }
    void continueNeedsFourCellsAndNoRequest() {
        QFETCH(QStringList, cells);
        QFETCH(bool, isLoading);
        QFETCH(bool, enabled);
        // The fetched variable hides the helper of the same name inside this function, so the
        // helper is called through the global scope.
        QCOMPARE(isContinueEnabled(::cells(cells), isLoading), enabled);
    }

    void connectNeedsADeviceNameAndNoRequest_data() {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a name") << "Study PC" << false << true;
        QTest::newRow("a name, pairing running") << "Study PC" << true << false;
        QTest::newRow("cleared") << "" << false << false;
        // The name is not trimmed before the check: three spaces count as a name, while the empty
        // text does not.
        QTest::newRow("spaces only") << "   " << false << true;
    }
    void connectNeedsADeviceNameAndNoRequest() {
        QFETCH(QString, deviceName);
        QFETCH(bool, isLoading);
        QFETCH(bool, enabled);
        QCOMPARE(isConnectEnabled(deviceName, isLoading), enabled);
    }

    void progressLineNamesTheRunningRequest_data() {
        QTest::addColumn<PairingStep>("step");
        QTest::addColumn<bool>("isLoading");
        // The value streamed into a row must have exactly the column's type, so texts are wrapped
        // as S("...") and "no line" is S(), an optional without a value rather than an empty
        // string.
        QTest::addColumn<S>("text");
        const PairingStep confirmation = PairingStep::confirmation(
            {QStringLiteral("Noah Berg"), QStringLiteral("Noah's devices"), QString()});
        QTest::newRow("code page, preview running")
            << PairingStep::codeEntry() << true << S("Validating...");
        QTest::newRow("code page, idle") << PairingStep::codeEntry() << false << S();
        QTest::newRow("confirmation, pair running") << confirmation << true << S("Pairing...");
        QTest::newRow("confirmation, idle") << confirmation << false << S();
        // Loading alone does not bring up a line: on the success page the step decides, and the
        // result is empty even with isLoading true.
        QTest::newRow("success") << PairingStep::success(QStringLiteral("Noah Berg")) << true
                                 << S();
    }
    void progressLineNamesTheRunningRequest() {
        QFETCH(PairingStep, step);
        QFETCH(bool, isLoading);
        QFETCH(S, text);
        QCOMPARE(pairingProgressText(step, isLoading), text);
    }
};

KINDREL_TEST_MAIN(PairingPageRulesTest)
#include "test_pairing_page_rules.moc"
