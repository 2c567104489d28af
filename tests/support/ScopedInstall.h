#pragma once

#include "foundation/InstallPoint.h"

namespace kindrel::test {

// Puts a test double in an interface's install point for one scope, as the composition root
// puts the platform's implementation there: ScopedInstall<PushRegistration> guard(fakePush);
template <typename Interface> class ScopedInstall {
public:
    explicit ScopedInstall(Interface& implementation) {
        InstallPoint<Interface>::install(&implementation);
    }
    ~ScopedInstall() { InstallPoint<Interface>::install(nullptr); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;
};

} // namespace kindrel::test
