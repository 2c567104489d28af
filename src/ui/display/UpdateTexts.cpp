/*
 * Maps the daemon's update state to texts, symbols and colours for three places: the menu banner,
 * the About tab and the settings window. The functions are stateless and mostly work as ordered
 * checks in which the first match wins, so moving a check changes what is shown when several facts
 * hold at once. The shared helpers for the installing text and the offered symbol keep the wording
 * and colours of a mandatory update in one place.
 */
#include "ui/display/UpdateTexts.h"

#include <cmath>

namespace kindrel {

ColoredText installingUpdateText(bool isMandatory) {
    if (isMandatory)
        return {QStringLiteral("Critical update installing..."), ThemeColor::orange};
    return {QStringLiteral("Updating..."), ThemeColor::secondary};
}

ColoredSymbol offeredUpdateSymbol(bool isMandatory) {
    if (isMandatory)
        return {QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::orange};
    return {QStringLiteral("arrow.down.circle.fill"), ThemeColor::accent};
}

QString updateBannerText(const QString& version, bool isReadyToInstall, bool isMandatory) {
    // A mandatory update that is not ready is announced as installing by itself, whereas an
    // optional one is merely called available.
    if (isMandatory)
        return isReadyToInstall
                   ? QStringLiteral("Critical update %1 \u2014 restart to install").arg(version)
                   : QStringLiteral("Critical update %1 \u2014 installing automatically")
                         .arg(version);
    return isReadyToInstall ? QStringLiteral("Update %1 \u2014 restart to install").arg(version)
                            : QStringLiteral("Update %1 available").arg(version);
}

std::optional<QString> percentageText(double progress) {
    // Truncation keeps "100%" from appearing early: 0.999 gives 99.9 and so "99%". Nothing is
    // clamped, so 1.5 gives "150%".
    const double percent = std::trunc(progress * 100);
    // 2^63 is exactly representable; every double below it and at or above -2^63 converts.
    constexpr double kLimit = 9223372036854775808.0;
    // Converting a double outside the range of qint64 is undefined behaviour, so this check has to
    // precede the cast. The upper bound is excluded because 2^63 itself is one past the largest
    // qint64.
    if (!std::isfinite(percent) || percent >= kLimit || percent < -kLimit)
        return std::nullopt;
    return QString::number(static_cast<qint64>(percent)) + QLatin1Char('%');
}

bool isUpdateBannerShown(const UpdateInputs& inputs) {
    // Progress alone does not open the banner; it only selects the content once an update is known
    // or installing.
    return inputs.updateAvailable || inputs.isUpdating;
}

UpdateBannerContent updateBannerContent(const UpdateInputs& inputs) {
    // Installing outranks a progress value that is still set, and progress outranks the offer, so
    // a known version with progress 0.4 yields UpdateDownloading.
    if (inputs.isUpdating)
        return UpdateInstalling{inputs.isMandatory};
    if (inputs.updateProgress)
        return UpdateDownloading{*inputs.updateProgress};
    if (inputs.updateAvailable)
        return UpdateOffered{*inputs.updateAvailable, inputs.isReadyToInstall, inputs.isMandatory};
    return NoUpdateContent{};
}

UpdateStatusLine aboutUpdateStatusLine(const AboutUpdateFacts& facts) {
    if (facts.isUpdating) {
        const ColoredText installing = installingUpdateText(facts.isUpdateMandatory);
        return {UpdateStatusLine::Lead::progress, {}, ThemeColor::primary, installing.text,
                installing.color};
    }
    if (facts.updateAvailable) {
        // Only readyToInstall changes the ending; every other lifecycle value, even failed, reads
        // as "available" while a version is offered.
        const QString ending = facts.lifecycle == UpdateLifecycle::readyToInstall
                                   ? QStringLiteral(" \u2014 ready to install")
                                   : QStringLiteral(" available");
        const ColoredSymbol symbol = offeredUpdateSymbol(facts.isUpdateMandatory);
        return {UpdateStatusLine::Lead::symbol, symbol.name, symbol.color,
                QStringLiteral("Version ") + *facts.updateAvailable + ending, ThemeColor::primary};
    }
    // Checked last, so an offered version hides the up-to-date flag when both are set.
    if (facts.isUpToDate)
        return {UpdateStatusLine::Lead::symbol, QStringLiteral("checkmark.circle.fill"),
                ThemeColor::green, QStringLiteral("Up to date"), ThemeColor::secondary};
    // The default value has Lead::none, which tells the caller to show no line.
    return {};
}

std::optional<QString> criticalUpdateText(bool isUpdateMandatory, UpdateLifecycle lifecycle) {
    if (!isUpdateMandatory)
        return std::nullopt;
    // Every listed state is spelled out without a default label, which lets compilers warn when a
    // new lifecycle value is not handled here.
    switch (lifecycle) {
    case UpdateLifecycle::readyToInstall:
        return QStringLiteral("Critical update ready \u2014 restart to install.");
    case UpdateLifecycle::installing:
        return QStringLiteral("Critical update is installing now.");
    case UpdateLifecycle::available:
    case UpdateLifecycle::downloading:
        return QStringLiteral("Critical update is installing automatically.");
    case UpdateLifecycle::upToDate:
    case UpdateLifecycle::failed:
    case UpdateLifecycle::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<QString> shownReleaseNotes(UpdateLifecycle lifecycle,
                                         const std::optional<QString>& releaseNotes) {
    const bool isOffered =
        lifecycle == UpdateLifecycle::available || lifecycle == UpdateLifecycle::readyToInstall;
    // Present but empty notes count as none, so the caller never receives an empty text to show.
    if (!isOffered || !releaseNotes || releaseNotes->isEmpty())
        return std::nullopt;
    return releaseNotes;
}

bool isUpdateChannelSectionVisible(bool betaChannelUnlocked, const QString& updateChannel) {
    // The comparison is exact and case-sensitive, so "Beta" would not reveal the section.
    return betaChannelUnlocked || updateChannel == UpdateChannel::beta;
}

QString channelSwitchQuestion(const QString& pendingChannel) {
    // Any channel other than beta, including an unknown one, gets the question about Stable.
    if (pendingChannel == UpdateChannel::beta)
        return QStringLiteral(
            "Switch to Beta? You'll receive pre-release builds that may be unstable.");
    return QStringLiteral("Switch to Stable? The current stable build may be older than your "
                          "current build; installing now will replace it.");
}

} // namespace kindrel
