#include "ui/display/RelativeTime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

namespace kindrel {

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kWeek = 7 * kDay;
constexpr int kMonthsPerYear = 12;

struct Amount {
    std::int64_t count; // never negative
    URelativeDateTimeUnit unit;
};

// Whole calendar months from `from` to the later `to`, in local time.
int wholeMonthsBetween(const QDateTime& from, const QDateTime& to) {
    int months = (to.date().year() - from.date().year()) * kMonthsPerYear + to.date().month() -
                 from.date().month();
    if (months > 0 && from.addMonths(months) > to)
        --months;
    return months;
}

// The largest unit that fits at least once between the two times, with its whole count.
Amount largestUnit(const QDateTime& earlier, const QDateTime& later) {
    const std::int64_t seconds = earlier.secsTo(later);
    const int months = wholeMonthsBetween(earlier, later);
    if (months >= kMonthsPerYear)
        return {months / kMonthsPerYear, UDAT_REL_UNIT_YEAR};
    if (months >= 1)
        return {months, UDAT_REL_UNIT_MONTH};
    if (seconds >= kWeek)
        return {seconds / kWeek, UDAT_REL_UNIT_WEEK};
    if (seconds >= kDay)
        return {seconds / kDay, UDAT_REL_UNIT_DAY};
    if (seconds >= kHour)
        return {seconds / kHour, UDAT_REL_UNIT_HOUR};
    if (seconds >= kMinute)
        return {seconds / kMinute, UDAT_REL_UNIT_MINUTE};
    return {seconds, UDAT_REL_UNIT_SECOND};
}

// The C locale has no language of its own; it reads as English.
icu::Locale icuLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return icu::Locale::getEnglish();
    return icu::Locale(locale.name().toLatin1().constData());
}

} // namespace

QString relativeTimeText(std::optional<std::int64_t> value, const QDateTime& now,
                         const QLocale& locale) {
    if (!value || *value <= 0)
        return QStringLiteral("Never");
    // Calendar units count in local time, for both ends alike.
    const QDateTime then = QDateTime::fromSecsSinceEpoch(*value);
    const QDateTime current = now.toLocalTime();
    const bool isPast = then < current;
    const Amount amount = isPast ? largestUnit(then, current) : largestUnit(current, then);
    const double offset = isPast ? -double(amount.count) : double(amount.count);

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_SHORT,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.formatNumeric(offset, amount.unit, text, status);
    if (U_FAILURE(status)) // no relative-time data for the locale: the plain date and time
        return locale.toString(then, QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString relativeTimeText(std::optional<std::int64_t> value) {
    return relativeTimeText(value, QDateTime::currentDateTime(), QLocale());
}

} // namespace kindrel
