// The texts the settings window derives for versions and updates, as tables.
#include "platform/AppInfo.h"
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"
#include "ui/display/RelativeTime.h"
#include "ui/display/UpdateTexts.h"
#include "ui/display/VersionText.h"

using namespace kindrel;
using S = std::optional<QString>;
using Time = std::optional<std::int64_t>;
using L = UpdateLifecycle;

// QTest moves table cells through Qt's metatype system, and this registers the optional timestamp
// for relativeTime_data(). The macro specializes a Qt template, so it has to stay at global scope,
// outside the namespaces.
Q_DECLARE_METATYPE(std::optional<std::int64_t>)

namespace {

// 2026-03-15 12:00:00 UTC, a Sunday in the middle of a month.
constexpr std::int64_t kNow = 1773576000;
// Whole seconds, the unit of kNow, so a row can add or subtract them directly: kNow - 5 * kMinute
// is 300 seconds earlier.
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// The fixed clock handed to relativeTimeText(). Rows are offsets from the same instant, so their
// expected texts do not depend on the day the test runs.
QDateTime now() {
    return QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
}

} // namespace

// Checks the text functions by calling them directly, without a window or a daemon. QTest pairs
// each slot with the one named like it plus "_data": the table is filled first, then the test slot
// runs once per row. QFETCH looks a column up by name and needs the exact type given to addColumn,
// so both slots must be changed together.
class UpdateTextsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each row, also when a QCOMPARE has failed and left the slot early, so the version
    // set by one row of appVersionText() cannot reach the next.
    void cleanup() { AppInfo::resetForTesting(); }

    // The short form in parentheses needs a build of exactly seven characters whose last three
    // read as a whole number: "1234567" gives "(567)". Any other build is written out in full
    // after "Build". The rows with odd characters all have seven, so their last three decide and
    // not the length.
    void versionText_data() {
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seven digits") << "2.1"
                                      << "1234567"
                                      << "2.1 (567)";
        // "007" is the number 7, so it must be padded back to three places.
        QTest::newRow("leading zeros kept") << "2.1"
                                            << "2024007"
                                            << "2.1 (007)";
        // "812" would pass as a number; only its length keeps it out of the short form.
        QTest::newRow("three digits") << "2.1"
                                      << "812"
                                      << "2.1 \u00B7 Build 812";
        QTest::newRow("eight digits") << "2.1"
                                      << "12345678"
                                      << "2.1 \u00B7 Build 12345678";
        QTest::newRow("letters in the last three") << "2.1"
                                                   << "12345ab"
                                                   << "2.1 \u00B7 Build 12345ab";
        // The last three are " 56". A parser that skips leading blanks would read 56 and give
        // "(056)"; the full form is expected instead.
        QTest::newRow("space in the last three") << "2.1"
                                                 << "1234 56"
                                                 << "2.1 \u00B7 Build 1234 56";
        // These three are digits by Unicode's reckoning, but only ASCII digits count here.
        QTest::newRow("non-ASCII digits") << "2.1"
                                          << "1234\u0661\u0662\u0663"
                                          << "2.1 \u00B7 Build 1234\u0661\u0662\u0663";
        // A sign belongs to a base-10 integer: the number is formatted again, zero-padded.
        QTest::newRow("plus sign") << "2.1"
                                   << "1234+12"
                                   << "2.1 (012)";
        // The sign takes one of the three places, so -12 gets no zero in front, while +12 loses
        // its sign and becomes "012".
        QTest::newRow("minus sign") << "2.1"
                                    << "1234-12"
                                    << "2.1 (-12)";
        // The last three are "5-+": signs behind a digit do not make an integer.
        QTest::newRow("sign alone") << "2.1"
                                    << "12345-+"
                                    << "2.1 \u00B7 Build 12345-+";
        // "Unknown" happens to have seven characters too, so it passes the length test and is
        // turned away only because "own" is no number.
        QTest::newRow("unknown build") << "2.1"
                                       << "Unknown"
                                       << "2.1 \u00B7 Build Unknown";
        // An empty build keeps the label and the space after it; nothing is trimmed.
        QTest::newRow("empty build") << "2.1"
                                     << ""
                                     << "2.1 \u00B7 Build ";
    }
    void versionText() {
        QFETCH(QString, shortVersion);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        // The slot has the same name as the function it tests and hides it inside the class, hence
        // the namespace in front. The other slots that share a name with their function do the
        // same.
        QCOMPARE(kindrel::versionText(shortVersion, build), expected);
    }

    // A missing version and a missing build are each replaced by "Unknown" on their own, and the
    // result follows the rules of versionText(): "2512042" still shortens to "(042)".
    void appVersionText_data() {
        QTest::addColumn<S>("version");
        QTest::addColumn<S>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << S("3.4.1") << S("2512042") << "3.4.1 (042)";
        QTest::newRow("no build") << S("2.1") << S() << "2.1 \u00B7 Build Unknown";
        QTest::newRow("no version") << S() << S("1234567") << "Unknown (567)";
    }
    void appVersionText() {
        QFETCH(S, version);
        QFETCH(S, build);
        QFETCH(QString, expected);
        // Has to come before the call below, which takes no arguments and reads what AppInfo
        // holds. The three fields after version and build stay empty.
        AppInfo::overrideForTesting({version, build, {}, {}, {}});
        QCOMPARE(kindrel::appVersionText(), expected);
    }

    // The largest unit that fits is used, and what is left over is dropped rather than rounded.
    // Absent, zero and negative times all mean that it never happened.
    void relativeTime_data() {
        QTest::addColumn<Time>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << Time() << "en_US"
                                << "Never";
        QTest::newRow("zero") << Time(0) << "en_US"
                              << "Never";
        QTest::newRow("negative") << Time(-kDay) << "en_US"
                                  << "Never";
        QTest::newRow("seconds ago") << Time(kNow - 30) << "en_US"
                                     << "30 sec. ago";
        QTest::newRow("minutes ago") << Time(kNow - 5 * kMinute) << "en_US"
                                     << "5 min. ago";
        // 119 minutes are 1 hour 59 minutes; rounding would give 2 hours.
        QTest::newRow("truncated to the hour") << Time(kNow - 119 * kMinute) << "en_US"
                                               << "1 hr. ago";
        QTest::newRow("hours ahead") << Time(kNow + 2 * kHour) << "en_US"
                                     << "in 2 hr.";
        QTest::newRow("days ago") << Time(kNow - 3 * kDay) << "en_US"
                                  << "3 days ago";
        // 15 days are two weeks and a day, so weeks take over from days; the three days of the row
        // before stay days.
        QTest::newRow("weeks ago") << Time(kNow - 15 * kDay) << "en_US"
                                   << "2 wk. ago";
        // March has 31 days, so this lands on 15 April at the same hour, exactly one calendar
        // month after kNow.
        QTest::newRow("a calendar month ahead") << Time(kNow + 31 * kDay) << "en_US"
                                                << "in 1 mo.";
        // 800 days back is 5 January 2024: two full years and 70 days.
        QTest::newRow("years ago") << Time(kNow - 800 * kDay) << "en_US"
                                   << "2 yr. ago";
        QTest::newRow("C locale reads as English") << Time(kNow - 5 * kMinute) << "C"
                                                   << "5 min. ago";
        QTest::newRow("German") << Time(kNow - 5 * kMinute) << "de_DE"
                                << "vor 5 Min.";
        QTest::newRow("French, ahead")
            << Time(kNow + 3 * kDay) << "fr_FR"
            << "dans 3\u00A0j"; // a no-break space, as the locale writes it
    }
    void relativeTime() {
        QFETCH(Time, value);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(relativeTimeText(value, now(), QLocale(locale)), expected);
    }

    // A text needs both a mandatory update and a lifecycle in which something is on its way;
    // otherwise the result is no value, not an empty string.
    void criticalUpdateText_data() {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<L>("lifecycle");
        QTest::addColumn<S>("expected");
        const S ready(QStringLiteral("Critical update ready \u2014 restart to install."));
        const S installing(QStringLiteral("Critical update is installing now."));
        const S automatic(QStringLiteral("Critical update is installing automatically."));
        QTest::newRow("ready") << true << L::readyToInstall << ready;
        QTest::newRow("installing") << true << L::installing << installing;
        // Available and downloading share one wording, because in both the update goes on without
        // the user.
        QTest::newRow("available") << true << L::available << automatic;
        QTest::newRow("downloading") << true << L::downloading << automatic;
        QTest::newRow("up to date") << true << L::upToDate << S();
        QTest::newRow("failed") << true << L::failed << S();
        QTest::newRow("unknown") << true << L::unknown << S();
        // These two lifecycles do give a text when the update is mandatory, so the rows show that
        // the flag alone suppresses it.
        QTest::newRow("not mandatory, ready") << false << L::readyToInstall << S();
        QTest::newRow("not mandatory, installing") << false << L::installing << S();
    }
    void criticalUpdateText() {
        QFETCH(bool, mandatory);
        QFETCH(L, lifecycle);
        QFETCH(S, expected);
        QCOMPARE(kindrel::criticalUpdateText(mandatory, lifecycle), expected);
    }

    // Notes are shown while an update is available or ready to install, and withheld during the
    // download and the installation even when they are present.
    void shownReleaseNotes_data() {
        QTest::addColumn<L>("lifecycle");
        QTest::addColumn<S>("notes");
        QTest::addColumn<S>("expected");
        QTest::newRow("available") << L::available << S("Fixes") << S("Fixes");
        QTest::newRow("ready") << L::readyToInstall << S("Fixes") << S("Fixes");
        QTest::newRow("downloading") << L::downloading << S("Fixes") << S();
        QTest::newRow("installing") << L::installing << S("Fixes") << S();
        QTest::newRow("up to date") << L::upToDate << S("Fixes") << S();
        // Empty notes come back as no value. S("") and S() compare unequal, so the row tells the
        // two apart.
        QTest::newRow("empty notes") << L::available << S("") << S();
        QTest::newRow("no notes") << L::readyToInstall << S() << S();
    }
    void shownReleaseNotes() {
        QFETCH(L, lifecycle);
        QFETCH(S, notes);
        QFETCH(S, expected);
        QCOMPARE(kindrel::shownReleaseNotes(lifecycle, notes), expected);
    }

    // The section is visible when it is unlocked or when the channel is already "beta", so someone
    // on beta can always find the way back.
    void channelSectionVisibility_data() {
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("visible");
        QTest::newRow("locked, stable") << false << "stable" << false;
        QTest::newRow("unlocked, stable") << true << "stable" << true;
        QTest::newRow("locked, beta") << false << "beta" << true;
        QTest::newRow("unlocked, beta") << true << "beta" << true;
        // Being on some channel other than stable is not enough; without the unlock only "beta"
        // opens the section.
        QTest::newRow("locked, other channel") << false << "nightly" << false;
    }
    void channelSectionVisibility() {
        QFETCH(bool, unlocked);
        QFETCH(QString, channel);
        QFETCH(bool, visible);
        QCOMPARE(isUpdateChannelSectionVisible(unlocked, channel), visible);
    }

    // The argument is the channel being switched to, not the current one, and each direction has
    // its own warning: unstable builds on the way to beta, a possibly older build on the way to
    // stable.
    void channelSwitchQuestion_data() {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to beta")
            << "beta"
            << "Switch to Beta? You'll receive pre-release builds that may be unstable.";
        QTest::newRow("to stable")
            << "stable"
            << "Switch to Stable? The current stable build may be older than your current build; "
               "installing now will replace it.";
    }
    void channelSwitchQuestion() {
        QFETCH(QString, pending);
        QFETCH(QString, expected);
        QCOMPARE(kindrel::channelSwitchQuestion(pending), expected);
    }
};

// A Q_OBJECT class defined in a source file needs its generated .moc included after the class, so
// the include stays last.
KINDREL_TEST_MAIN(UpdateTextsTest)
#include "test_update_texts.moc"
