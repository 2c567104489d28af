/*
 * Cuts a byte stream into lines, carrying an unfinished line and the discarding state from one
 * feed() to the next.
 */
#include "daemon/LineFraming.h"

#include <utility>

namespace kindrel {

LineSplitter::Output LineSplitter::feed(QByteArrayView bytes) {
    Output output;
    while (!bytes.isEmpty()) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        const QByteArrayView segment = lineFeed < 0 ? bytes : bytes.first(lineFeed);
        if (!m_discarding) {
            m_pending.append(segment);
            // With a bound of 4, "abcd" is kept; "abcde" is dropped and counted before its line
            // feed arrives.
            if (m_pending.size() > m_maxLineBytes) {
                m_pending.clear();
                m_discarding = true;
                ++output.discardedLongLines;
            }
        }
        if (lineFeed < 0)
            break;
        if (!m_discarding)
            output.lines.append(std::exchange(m_pending, QByteArray()));
        m_discarding = false;
        bytes = bytes.sliced(lineFeed + 1);
    }
    return output;
}

} // namespace kindrel
