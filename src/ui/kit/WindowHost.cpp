/*
 * Keeps one process-wide host pointer, without owning it, null until set.
 */
#include "ui/kit/WindowHost.h"

namespace kindrel {

namespace {
WindowHost* g_host = nullptr;
}

WindowHost* WindowHost::shared() {
    return g_host;
}

void WindowHost::setShared(WindowHost* host) {
    g_host = host;
}

} // namespace kindrel
