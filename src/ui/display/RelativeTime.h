#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace kindrel {

// A Unix time (seconds since 1970-01-01 UTC) relative to `now`, in the short style of the
// locale: "5 min. ago", "in 2 hr.". The largest whole calendar unit between the two times is
// used (years, months, weeks, days, hours, minutes, seconds), truncated. Absent, 0 or a
// negative value: "Never". A fresh formatter is made for each call.
QString relativeTimeText(std::optional<std::int64_t> value, const QDateTime& now,
                         const QLocale& locale);

// The same relative to the current time, in the user's locale.
QString relativeTimeText(std::optional<std::int64_t> value);

} // namespace kindrel
