#include "foundation/NotificationCenter.h"

namespace kindrel {

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* instance = new NotificationCenter; // lives as long as the process
    return *instance;
}

} // namespace kindrel
