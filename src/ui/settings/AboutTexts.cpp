/*
 * Turns plain facts into the About tab's texts, with no widget and no clock: the facts and the
 * year come in as arguments, so equal input gives equal output. The branches of the status line
 * run in order of urgency and each returns at once, so a later fact is looked at only when the
 * earlier ones do not hold.
 */
#include "ui/settings/AboutTexts.h"

namespace kindrel {

UpdateStatusLine aboutUpdateStatusLine(const AboutUpdateFacts& facts) {
    if (facts.isUpdating)
        return facts.isUpdateMandatory
                   ? UpdateStatusLine{UpdateStatusLine::Lead::progress,
                                      {},
                                      ThemeColor::primary,
                                      QStringLiteral("Critical update installing..."),
                                      ThemeColor::orange}
                   : UpdateStatusLine{UpdateStatusLine::Lead::progress,
                                      {},
                                      ThemeColor::primary,
                                      QStringLiteral("Updating..."),
                                      ThemeColor::secondary};
    if (facts.updateAvailable) {
        // Every lifecycle but readyToInstall, unknown included, reads as merely available: "2.1.0"
        // gives "Version 2.1.0 available", or "Version 2.1.0 — ready to install" once it is ready.
        const QString ending = facts.lifecycle == UpdateLifecycle::readyToInstall
                                   ? QStringLiteral(" \u2014 ready to install")
                                   : QStringLiteral(" available");
        const QString text = QStringLiteral("Version ") + *facts.updateAvailable + ending;
        // A mandatory update changes the symbol and its colour here, not the wording.
        return facts.isUpdateMandatory
                   ? UpdateStatusLine{UpdateStatusLine::Lead::symbol,
                                      QStringLiteral("exclamationmark.triangle.fill"),
                                      ThemeColor::orange, text, ThemeColor::primary}
                   : UpdateStatusLine{UpdateStatusLine::Lead::symbol,
                                      QStringLiteral("arrow.down.circle.fill"), ThemeColor::accent,
                                      text, ThemeColor::primary};
    }
    if (facts.isUpToDate)
        return {UpdateStatusLine::Lead::symbol, QStringLiteral("checkmark.circle.fill"),
                ThemeColor::green, QStringLiteral("Up to date"), ThemeColor::secondary};
    return {};
}

QString rightsNotice(int year) {
    return QStringLiteral("\u00A9 %1 Kindrel. All rights reserved.").arg(year);
}

} // namespace kindrel
