// What the settings window derives for display, as tables: the pairing and protection rows,
// the About tab's update status line and the rights notice.
#include "support/TestEnvironment.h"
#include "ui/display/AboutTexts.h"
#include "ui/display/SettingsRows.h"
#include "ui/display/UpdateTexts.h"

using namespace kindrel;

Q_DECLARE_METATYPE(kindrel::PairingFacts)
Q_DECLARE_METATYPE(kindrel::ProtectionFacts)
Q_DECLARE_METATYPE(kindrel::AboutUpdateFacts)
Q_DECLARE_METATYPE(kindrel::UpdateStatusLine)

namespace {

using Rows = QList<SettingsRow>;

SettingsRow secondary(const char* label, const QString& value) {
    return {QString::fromUtf8(label), value, ThemeColor::secondary};
}

PairingFacts paired() {
    PairingFacts facts;
    facts.isPaired = true;
    facts.pairedDeviceName = QStringLiteral("Study PC");
    facts.hostName = QStringLiteral("study-pc");
    facts.profileName = QStringLiteral("Lea");
    facts.familyName = QStringLiteral("Berger");
    facts.configCode = QStringLiteral("lea4b2c9");
    facts.deviceId = 2002;
    return facts;
}

const SettingsRow kPaired{QStringLiteral("Status"), QStringLiteral("Paired"), ThemeColor::green};

} // namespace

class SettingsTextsTest : public QObject {
    Q_OBJECT
private slots:
    void pairingRows_data() {
        QTest::addColumn<PairingFacts>("facts");
        QTest::addColumn<Rows>("rows");

        PairingFacts notPaired = paired();
        notPaired.isPaired = false;
        QTest::newRow("not paired: only the status")
            << notPaired
            << Rows{
                   {QStringLiteral("Status"), QStringLiteral("Not paired"), ThemeColor::secondary}};

        QTest::newRow("paired, every row")
            << paired()
            << Rows{kPaired,
                    secondary("Device", QStringLiteral("Study PC")),
                    secondary("Profile", QStringLiteral("Lea")),
                    secondary("Family", QStringLiteral("Berger")),
                    {QStringLiteral("Config Code"), QStringLiteral("lea4b2c9"),
                     ThemeColor::secondary, true},
                    secondary("Device ID", QStringLiteral("2002"))};

        PairingFacts hostName = paired();
        hostName.pairedDeviceName.reset();
        hostName.profileName.reset();
        hostName.familyName.reset();
        hostName.configCode.reset();
        QTest::newRow("no stored name: the computer's; unknown rows absent")
            << hostName
            << Rows{kPaired, secondary("Device", QStringLiteral("study-pc")),
                    secondary("Device ID", QStringLiteral("2002"))};

        PairingFacts noName = hostName;
        noName.hostName.clear();
        noName.deviceId = 0;
        QTest::newRow("no name at all: Mac; unset device id: 0")
            << noName
            << Rows{kPaired, secondary("Device", QStringLiteral("Mac")),
                    secondary("Device ID", QStringLiteral("0"))};

        PairingFacts large = hostName;
        large.deviceId = 9007199254740993;
        QTest::newRow("device id beyond double precision")
            << large
            << Rows{kPaired, secondary("Device", QStringLiteral("study-pc")),
                    secondary("Device ID", QStringLiteral("9007199254740993"))};
    }
    void pairingRows() {
        QFETCH(PairingFacts, facts);
        QFETCH(Rows, rows);
        QCOMPARE(kindrel::pairingRows(facts), rows);
    }

    void protectionRows_data() {
        QTest::addColumn<ProtectionFacts>("facts");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("all off") << ProtectionFacts{}
                                 << Rows{secondary("Status", QStringLiteral("Disabled")),
                                         secondary("Tampered", QStringLiteral("No")),
                                         secondary("Captive Portal", QStringLiteral("No")),
                                         secondary("App Heartbeat", QStringLiteral("Stopped"))};
        QTest::newRow("all on")
            << ProtectionFacts{true, true, true, true}
            << Rows{
                   {QStringLiteral("Status"), QStringLiteral("Enabled"), ThemeColor::green},
                   {QStringLiteral("Tampered"), QStringLiteral("Yes"), ThemeColor::red},
                   {QStringLiteral("Captive Portal"), QStringLiteral("Active"), ThemeColor::orange},
                   {QStringLiteral("App Heartbeat"), QStringLiteral("Running"), ThemeColor::green}};
    }
    void protectionRows() {
        QFETCH(ProtectionFacts, facts);
        QFETCH(Rows, rows);
        QCOMPARE(kindrel::protectionRows(facts), rows);
    }

    void updateStatusLine_data() {
        QTest::addColumn<AboutUpdateFacts>("facts");
        QTest::addColumn<UpdateStatusLine>("line");
        using Lead = UpdateStatusLine::Lead;
        const std::optional<QString> offered = QStringLiteral("2.2");
        const UpdateStatusLine available{
            Lead::symbol, QStringLiteral("arrow.down.circle.fill"), ThemeColor::accent,
            QStringLiteral("Version 2.2 available"), ThemeColor::primary};

        QTest::newRow("nothing known") << AboutUpdateFacts{} << UpdateStatusLine{};
        QTest::newRow("updating") << AboutUpdateFacts{true, false, std::nullopt,
                                                      UpdateLifecycle::installing, false}
                                  << UpdateStatusLine{Lead::progress,
                                                      {},
                                                      ThemeColor::primary,
                                                      QStringLiteral("Updating..."),
                                                      ThemeColor::secondary};
        QTest::newRow("updating, critical, with a version offered: only the progress")
            << AboutUpdateFacts{true, true, offered, UpdateLifecycle::installing, true}
            << UpdateStatusLine{Lead::progress,
                                {},
                                ThemeColor::primary,
                                QStringLiteral("Critical update installing..."),
                                ThemeColor::orange};
        QTest::newRow("available")
            << AboutUpdateFacts{false, false, offered, UpdateLifecycle::available, false}
            << available;
        QTest::newRow("downloading ends in available")
            << AboutUpdateFacts{false, false, offered, UpdateLifecycle::downloading, false}
            << available;
        QTest::newRow("ready to install")
            << AboutUpdateFacts{false, false, offered, UpdateLifecycle::readyToInstall, false}
            << UpdateStatusLine{
                   Lead::symbol, QStringLiteral("arrow.down.circle.fill"), ThemeColor::accent,
                   QStringLiteral("Version 2.2 \u2014 ready to install"), ThemeColor::primary};
        QTest::newRow("critical ready to install")
            << AboutUpdateFacts{false, true, offered, UpdateLifecycle::readyToInstall, false}
            << UpdateStatusLine{Lead::symbol, QStringLiteral("exclamationmark.triangle.fill"),
                                ThemeColor::orange,
                                QStringLiteral("Version 2.2 \u2014 ready to install"),
                                ThemeColor::primary};
        QTest::newRow("up to date")
            << AboutUpdateFacts{false, false, std::nullopt, UpdateLifecycle::upToDate, true}
            << UpdateStatusLine{Lead::symbol, QStringLiteral("checkmark.circle.fill"),
                                ThemeColor::green, QStringLiteral("Up to date"),
                                ThemeColor::secondary};
    }
    void updateStatusLine() {
        QFETCH(AboutUpdateFacts, facts);
        QFETCH(UpdateStatusLine, line);
        const UpdateStatusLine actual = aboutUpdateStatusLine(facts);
        QCOMPARE(actual.text, line.text);
        QVERIFY(actual == line);
    }

    void rightsNoticeNamesTheYear() {
        QCOMPARE(rightsNotice(2026), QStringLiteral("\u00A9 2026 Kindrel. All rights reserved."));
    }
};

KINDREL_TEST_MAIN(SettingsTextsTest)
#include "test_settings_texts.moc"
