#pragma once

#include <QtGlobal>

namespace kindrel {

// Where the composition root puts the process's one implementation of an interface, for the
// users it cannot hand one to: the windows' controls and the process-wide services, all far
// down chains of objects the root does not make. Nothing is built here: until install() there
// is none, and asking for it then is a programming error.
template <typename Interface> class InstallPoint {
public:
    static Interface& instance() {
        Q_ASSERT_X(s_implementation, "InstallPoint::instance", "no implementation installed");
        return *s_implementation;
    }
    // Not owned: it must outlive every use. nullptr takes it out again.
    static void install(Interface* implementation) { s_implementation = implementation; }

private:
    inline static Interface* s_implementation = nullptr;
};

} // namespace kindrel
