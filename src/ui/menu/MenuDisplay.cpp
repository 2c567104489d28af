/*
 * Turns plain input structs into the strings and the banner case the menu shows, keeping no state
 * of its own. Update display takes two steps: updateBannerContent picks one case and copies in the
 * fields it needs, then the banner passes those fields to updateBannerText or percentageText for
 * the wording.
 */
#include "ui/menu/MenuDisplay.h"

#include <cmath>

namespace kindrel {

bool isRestrictedMember(const std::optional<QString>& daemonMemberType,
                        const std::optional<QString>& storedMemberType) {
    // Presence decides, not the value: a daemon type "child" with a stored type "owner" counts as
    // restricted, because the stored one is read only when the daemon gives none.
    const std::optional<QString>& memberType =
        daemonMemberType ? daemonMemberType : storedMemberType;
    if (!memberType)
        return false;
    const QString type = memberType->toLower();
    return type != QLatin1String("owner") && type != QLatin1String("parent") &&
           type != QLatin1String("adult");
}

QString statusText(const StatusInputs& inputs) {
    if (!inputs.isPaired)
        return QStringLiteral("Not paired");
    QString text = inputs.isEnabled      ? QStringLiteral("Protected")
                   : inputs.isConfigured ? QStringLiteral("Disabled")
                                         : QStringLiteral("Connected");
    if (inputs.isTampered)
        text += QStringLiteral(" (tamper detected)");
    if (inputs.isCaptivePortal)
        text += QStringLiteral(" (captive portal)");
    return text;
}

std::optional<QString> profileLine(const ProfileInputs& inputs) {
    if (!inputs.isPaired)
        return std::nullopt;
    if (inputs.memberFirstName) {
        // A family name counts only beside a first name: "Ana" and "Reyes" give "Ana · Reyes
        // Family", while "Reyes" alone falls through to the profile names.
        if (inputs.familyName)
            return *inputs.memberFirstName + QStringLiteral(" \u00B7 ") + *inputs.familyName +
                   QStringLiteral(" Family");
        return inputs.memberFirstName;
    }
    if (inputs.daemonProfileName)
        return inputs.daemonProfileName;
    return inputs.pairingProfileName;
}

QString updateBannerText(const QString& version, bool isReadyToInstall, bool isMandatory) {
    if (isMandatory)
        return isReadyToInstall
                   ? QStringLiteral("Critical update %1 \u2014 restart to install").arg(version)
                   : QStringLiteral("Critical update %1 \u2014 installing automatically")
                         .arg(version);
    return isReadyToInstall ? QStringLiteral("Update %1 \u2014 restart to install").arg(version)
                            : QStringLiteral("Update %1 available").arg(version);
}

std::optional<QString> percentageText(double progress) {
    // Truncates rather than rounds: 0.567 becomes 56.7 and shows as "56%".
    const double percent = std::trunc(progress * 100);
    // 2^63 is exactly representable; every double below it and at or above -2^63 converts.
    constexpr double kLimit = 9223372036854775808.0;
    // Checked before the cast, since converting an infinite, NaN or out-of-range double to an
    // integer is undefined behaviour.
    if (!std::isfinite(percent) || percent >= kLimit || percent < -kLimit)
        return std::nullopt;
    return QString::number(static_cast<qint64>(percent)) + QLatin1Char('%');
}

bool isUpdateBannerShown(const UpdateInputs& inputs) {
    return inputs.updateAvailable || inputs.isUpdating;
}

UpdateBannerContent updateBannerContent(const UpdateInputs& inputs) {
    // The order matters when several inputs are set: isUpdating with a progress of 0.4 still gives
    // UpdateInstalling.
    if (inputs.isUpdating)
        return UpdateInstalling{inputs.isMandatory};
    if (inputs.updateProgress)
        return UpdateDownloading{*inputs.updateProgress};
    if (inputs.updateAvailable)
        return UpdateOffered{*inputs.updateAvailable, inputs.isReadyToInstall, inputs.isMandatory};
    return NoUpdateContent{};
}

} // namespace kindrel
