/*
 * Puts the caller's year into a fixed notice, without checking it.
 */
#include "ui/display/AboutTexts.h"

namespace kindrel {

QString rightsNotice(int year) {
    return QStringLiteral("\u00A9 %1 Kindrel. All rights reserved.").arg(year);
}

} // namespace kindrel
