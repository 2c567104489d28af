#include "platform/OsVersion.h"

#include <QRegularExpression>
#include <QStringList>

namespace kindrel {

QString threeNumberVersion(const QString& text) {
    // Up to three dot-separated runs of digits at the very start; a kernel release goes on
    // with "-" and its build, which is not part of the version.
    static const QRegularExpression leadingNumbers(
        QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = leadingNumbers.match(text);
    QStringList parts;
    for (int group = 1; group <= 3; ++group) {
        bool isNumber = false;
        const qulonglong number = match.captured(group).toULongLong(&isNumber);
        parts.append(isNumber ? QString::number(number) : QStringLiteral("0"));
    }
    return parts.join(QLatin1Char('.'));
}

QString operatingSystemVersion(const QString& productVersion, const QString& kernelVersion) {
    const bool isKnown = !productVersion.isEmpty() && productVersion.front().isDigit();
    return threeNumberVersion(isKnown ? productVersion : kernelVersion);
}

} // namespace kindrel
