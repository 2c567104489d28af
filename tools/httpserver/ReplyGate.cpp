/*
 * Releases held replies by signal, zeroing the count first so that replies held during the signal
 * count towards the next opening.
 */
#include "ReplyGate.h"

#include <utility>

namespace kindrel {

int ReplyGate::open() {
    const int released = std::exchange(m_held, 0);
    emit opened();
    return released;
}

} // namespace kindrel
