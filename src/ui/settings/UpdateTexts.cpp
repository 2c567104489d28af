/*
 * Pure functions that turn the daemon's update state into texts and visibility for the update
 * controls; they keep no state, and an empty optional means there is nothing to show.
 */
#include "ui/settings/UpdateTexts.h"

namespace kindrel {

std::optional<QString> criticalUpdateText(bool isUpdateMandatory, UpdateLifecycle lifecycle) {
    if (!isUpdateMandatory)
        return std::nullopt;
    // There is no default label, so a compiler that warns about unhandled enum values points here
    // when a lifecycle is added.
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
    // Notes held during a download are not shown; they appear again at readyToInstall.
    const bool isOffered =
        lifecycle == UpdateLifecycle::available || lifecycle == UpdateLifecycle::readyToInstall;
    if (!isOffered || !releaseNotes || releaseNotes->isEmpty())
        return std::nullopt;
    return releaseNotes;
}

// With the unlock off, "beta" gives true and "stable" gives false.
bool isUpdateChannelSectionVisible(bool betaChannelUnlocked, const QString& updateChannel) {
    return betaChannelUnlocked || updateChannel == UpdateChannel::beta;
}

QString channelSwitchQuestion(const QString& pendingChannel) {
    // Any value other than beta gets the Stable question.
    if (pendingChannel == UpdateChannel::beta)
        return QStringLiteral(
            "Switch to Beta? You'll receive pre-release builds that may be unstable.");
    return QStringLiteral("Switch to Stable? The current stable build may be older than your "
                          "current build; installing now will replace it.");
}

} // namespace kindrel
