// What the menu window derives for display, as tables of the cases that decide it.
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"
#include "ui/display/ConfirmationRules.h"
#include "ui/display/StatusLine.h"
#include "ui/display/UpdateTexts.h"

#include <limits>

using namespace kindrel;

using OptionalText = std::optional<QString>;
using OptionalProgress = std::optional<double>;
// Lets the type serve as a table column with addColumn and QFETCH. It has to stand at global scope
// and before the first use.
Q_DECLARE_METATYPE(OptionalProgress)
Q_DECLARE_METATYPE(kindrel::UpdateBannerContent)

namespace {
// Means that a value is not known, which is different from text(""), a known but empty value; the
// tables below depend on that difference.
const OptionalText none;
// Wraps a literal as a known value. Decoding it as UTF-8 keeps characters such as the middle dot
// in the profile table intact.
OptionalText text(const char* value) {
    return QString::fromUtf8(value);
}
} // namespace

class MenuDisplayTest : public QObject {
    Q_OBJECT
private slots:
    // Two steps decide the result. The daemon's type is taken if there is one, otherwise the
    // stored one; then adult types, in any of the spellings listed, are unrestricted and other
    // types are restricted. Only when neither source has a type does the answer fall back to
    // unrestricted.
    void restrictedMember_data() {
        QTest::addColumn<OptionalText>("daemon");
        QTest::addColumn<OptionalText>("stored");
        QTest::addColumn<bool>("restricted");
        QTest::newRow("unknown everywhere") << none << none << false;
        QTest::newRow("child") << text("child") << none << true;
        QTest::newRow("teen, stored only") << none << text("teen") << true;
        QTest::newRow("guest: outside both lists") << text("guest") << none << true;
        QTest::newRow("Parent") << text("Parent") << none << false;
        QTest::newRow("PARENT") << text("PARENT") << none << false;
        QTest::newRow("owner") << text("owner") << none << false;
        QTest::newRow("Adult") << text("Adult") << none << false;
        QTest::newRow("daemon wins over the store") << text("adult") << text("child") << false;
        QTest::newRow("daemon's child over a stored parent")
            << text("child") << text("parent") << true;
        // An empty text from the daemon still counts as present, so the stored "parent" isn't
        // consulted, and as it is no adult type the member is restricted.
        QTest::newRow("empty text is a type of its own") << text("") << text("parent") << true;
    }
    void restrictedMember() {
        QFETCH(OptionalText, daemon);
        QFETCH(OptionalText, stored);
        QFETCH(bool, restricted);
        QCOMPARE(isRestrictedMember(daemon, stored), restricted);
    }

    // The base word is chosen in order: not paired, enabled, configured, and lastly "Connected".
    // Suffixes are then appended, except when not paired.
    void statusLine_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<bool>("captive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not paired, no suffixes even during a captive portal")
            << false << true << true << true << true << "Not paired";
        QTest::newRow("protected") << true << true << true << false << false << "Protected";
        QTest::newRow("configured, off") << true << false << true << false << false << "Disabled";
        QTest::newRow("not configured") << true << false << false << false << false << "Connected";
        QTest::newRow("protected behind a captive portal")
            << true << true << true << false << true << "Protected (captive portal)";
        // Both suffixes can appear together, and their order is fixed.
        QTest::newRow("tamper before captive portal")
            << true << false << true << true << true
            << "Disabled (tamper detected) (captive portal)";
        QTest::newRow("tamper alone")
            << true << false << false << true << false << "Connected (tamper detected)";
    }
    void statusLine() {
        QFETCH(bool, paired);
        QFETCH(bool, enabled);
        QFETCH(bool, configured);
        QFETCH(bool, tampered);
        QFETCH(bool, captive);
        QFETCH(QString, expected);
        // The five flags are filled in by position and are all bool, so swapping two would still
        // compile; keep them in the order of the struct.
        QCOMPARE(statusText({paired, enabled, configured, tampered, captive}), expected);
    }

    // The sources are tried in turn: first name, the daemon's profile name, the pairing's profile
    // name. The family name only ever extends a first name, so "Berg" alone gives no line.
    void profile_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<OptionalText>("first");
        QTest::addColumn<OptionalText>("family");
        QTest::addColumn<OptionalText>("daemonProfile");
        QTest::addColumn<OptionalText>("pairingProfile");
        QTest::addColumn<OptionalText>("expected");
        // Every source is filled here, so the empty result can come only from the pairing flag.
        QTest::newRow("not paired")
            << false << text("Mia") << text("Berg") << text("Mac") << text("Mac") << none;
        QTest::newRow("first and family name") << true << text("Mia") << text("Berg") << text("Mac")
                                               << none << text("Mia \u00B7 Berg Family");
        QTest::newRow("first name alone")
            << true << text("Mia") << none << text("Mac") << none << text("Mia");
        QTest::newRow("no first name: the daemon's profile name")
            << true << none << text("Berg") << text("Daemon Mac") << text("Paired Mac")
            << text("Daemon Mac");
        QTest::newRow("then the pairing's profile name")
            << true << none << text("Berg") << none << text("Paired Mac") << text("Paired Mac");
        QTest::newRow("nothing known") << true << none << text("Berg") << none << none << none;
    }
    void profile() {
        QFETCH(bool, paired);
        QFETCH(OptionalText, first);
        QFETCH(OptionalText, family);
        QFETCH(OptionalText, daemonProfile);
        QFETCH(OptionalText, pairingProfile);
        QFETCH(OptionalText, expected);
        // Four of these are the same optional type and are matched by position, so a wrong order
        // would show up only in the rows that fail.
        QCOMPARE(profileLine({paired, first, family, daemonProfile, pairingProfile}), expected);
    }

    // The two flags act separately: mandatory picks the opening words, and ready picks the ending.
    // A critical update that is ready asks for a restart and no longer promises to install by
    // itself.
    void bannerText_data() {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("expected");
        QTest::newRow("offered") << false << false << "Update 2.1.0 available";
        QTest::newRow("ready") << true << false << "Update 2.1.0 \u2014 restart to install";
        QTest::newRow("critical") << false << true
                                  << "Critical update 2.1.0 \u2014 installing automatically";
        QTest::newRow("critical, ready")
            << true << true << "Critical update 2.1.0 \u2014 restart to install";
    }
    void bannerText() {
        QFETCH(bool, ready);
        QFETCH(bool, mandatory);
        QFETCH(QString, expected);
        QCOMPARE(updateBannerText(QStringLiteral("2.1.0"), ready, mandatory), expected);
    }

    void percentage_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<OptionalText>("expected");
        // The fraction is cut off, not rounded: 0.427 gives 42.7 and then 42. In the same way
        // 0.999 stays at 99%, so 100% isn't shown before the download is complete.
        QTest::newRow("0.427 drops the fraction") << 0.427 << text("42%");
        QTest::newRow("0.999") << 0.999 << text("99%");
        QTest::newRow("start") << 0.0 << text("0%");
        QTest::newRow("done") << 1.0 << text("100%");
        // Values that aren't finite have no integer form, and converting them would be undefined
        // behaviour in C++, so no text is returned.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << none;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << none;
        QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << none;
        // The limit applies after multiplying by 100: 1e17 becomes 1e19, above the 64-bit maximum
        // of about 9.22e18.
        QTest::newRow("percentage beyond 64 bits") << 1e17 << none;
        // Times 100 this is just below 2^63. Doubles of that size are 1024 apart, so the nearest
        // one ends in 701056 rather than 700000.
        QTest::newRow("largest that fits") << 9.2233720368547e16 << text("9223372036854701056%");
        QTest::newRow("negative beyond 64 bits") << -1e17 << none;
    }
    void percentage() {
        QFETCH(double, progress);
        QFETCH(OptionalText, expected);
        QCOMPARE(percentageText(progress), expected);
    }

    // Covers two functions on the same inputs: whether a banner is shown, and what it would
    // contain. The content is decided in order: an install under way, then download progress, then
    // an offered version.
    void bannerContent_data() {
        QTest::addColumn<OptionalText>("version");
        QTest::addColumn<OptionalProgress>("progress");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<UpdateBannerContent>("content");
        const OptionalProgress noProgress;
        QTest::newRow("nothing known") << none << noProgress << false << false << false << false
                                       << UpdateBannerContent(NoUpdateContent{});
        QTest::newRow("installing hides version and progress")
            << text("2.1.0") << OptionalProgress(0.5) << true << false << false << true
            << UpdateBannerContent(UpdateInstalling{false});
        // An install under way shows the banner even when no version is known; in the other rows a
        // version is needed.
        QTest::newRow("critical installing without a version")
            << none << noProgress << true << false << true << true
            << UpdateBannerContent(UpdateInstalling{true});
        QTest::newRow("downloading")
            << text("2.1.0") << OptionalProgress(0.42) << false << false << false << true
            << UpdateBannerContent(UpdateDownloading{0.42});
        QTest::newRow("offered, not ready")
            << text("2.1.0") << noProgress << false << false << false << true
            << UpdateBannerContent(UpdateOffered{QStringLiteral("2.1.0"), false, false});
        QTest::newRow("critical, ready")
            << text("2.1.0") << noProgress << false << true << true << true
            << UpdateBannerContent(UpdateOffered{QStringLiteral("2.1.0"), true, true});
        // The two answers differ here: there is download content, but without a version the banner
        // stays hidden. Content alone therefore doesn't tell whether to show it.
        QTest::newRow("progress without a version: no banner")
            << none << OptionalProgress(0.3) << false << false << false << false
            << UpdateBannerContent(UpdateDownloading{0.3});
    }
    void bannerContent() {
        QFETCH(OptionalText, version);
        QFETCH(OptionalProgress, progress);
        QFETCH(bool, updating);
        QFETCH(bool, ready);
        QFETCH(bool, mandatory);
        QFETCH(bool, shown);
        QFETCH(UpdateBannerContent, content);
        const UpdateInputs inputs{version, progress, updating, ready, mandatory};
        QCOMPARE(isUpdateBannerShown(inputs), shown);
        // QVERIFY reports only that the contents differ, not their values; the row name tells
        // which case failed.
        QVERIFY(updateBannerContent(inputs) == content);
    }
};

KINDREL_TEST_MAIN(MenuDisplayTest)
#include "test_menu_display.moc"
