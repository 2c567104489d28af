#include "platform/OsVersion.h"

#include <QStringList>

namespace kindrel {

QString threeNumberVersion(const QString& text) {
    // Up to three dot-separated runs of digits at the very start; a kernel release goes on
    // with "-" and its build, which is not part of the version. Read by hand: every heartbeat
    // asks, and a regular expression would load and compile the PCRE2 engine into an app that
    // needs it for nothing else.
    QStringList parts;
    qsizetype position = 0;
    const auto digitsFrom = [&text](qsizetype start) {
        qsizetype end = start;
        while (end < text.size() && text[end].isDigit())
            ++end;
        return end;
    };
    while (parts.size() < 3) {
        const qsizetype start = parts.isEmpty() ? 0 : position + 1;
        if (!parts.isEmpty() && (position >= text.size() || text[position] != QLatin1Char('.')))
            break;
        const qsizetype end = digitsFrom(start);
        if (end == start)
            break;
        bool isNumber = false;
        const qulonglong number =
            QStringView(text).sliced(start, end - start).toULongLong(&isNumber);
        parts.append(isNumber ? QString::number(number) : QStringLiteral("0"));
        position = end;
    }
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    return parts.join(QLatin1Char('.'));
}

QString operatingSystemVersion(const QString& productVersion, const QString& kernelVersion) {
    const bool isKnown = !productVersion.isEmpty() && productVersion.front().isDigit();
    return threeNumberVersion(isKnown ? productVersion : kernelVersion);
}

} // namespace kindrel
