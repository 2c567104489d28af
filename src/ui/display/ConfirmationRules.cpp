/*
 * Settles on one member type and compares it in lower case with the three exempt ones. A daemon
 * type that is present but empty still overrides the stored one and counts as restricted.
 */
#include "ui/display/ConfirmationRules.h"

namespace kindrel {

bool isRestrictedMember(const std::optional<QString>& daemonMemberType,
                        const std::optional<QString>& storedMemberType) {
    const std::optional<QString>& memberType =
        daemonMemberType ? daemonMemberType : storedMemberType;
    if (!memberType)
        return false;
    const QString type = memberType->toLower();
    return type != QLatin1String("owner") && type != QLatin1String("parent") &&
           type != QLatin1String("adult");
}

} // namespace kindrel
