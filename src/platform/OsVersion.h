#pragma once

#include <QString>

namespace kindrel {

// The major, minor and patch numbers at the start of a version text, in decimal, joined by
// "." ("6.1.0-18-amd64" gives "6.1.0", "14.2" gives "14.2.0"). A part that is missing or
// not a number reads as 0.
QString threeNumberVersion(const QString& text);

// The operating system's own version as three numbers: the distribution's version as Qt
// reports it ("12" gives "12.0.0"), or, when it names none ("unknown", a rolling release's
// text), the kernel's release.
QString operatingSystemVersion(const QString& productVersion, const QString& kernelVersion);

} // namespace kindrel
