#pragma once

#include <QString>

#include <optional>

namespace kindrel {

// Whether switching protection off, re-pairing and quitting ask first: the daemon's member
// type, else the stored one; unknown everywhere asks nothing. Owners, parents and adults
// (in any letter case) are not restricted; every other type is.
bool isRestrictedMember(const std::optional<QString>& daemonMemberType,
                        const std::optional<QString>& storedMemberType);

} // namespace kindrel
