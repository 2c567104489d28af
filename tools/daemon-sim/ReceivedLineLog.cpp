/*
 * An unopened file means logging is off: open succeeds on an empty path, and record then returns
 * without writing.
 */
#include "ReceivedLineLog.h"

namespace kindrel::sim {

bool ReceivedLineLog::open(const QString& path) {
    if (path.isEmpty())
        return true;
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void ReceivedLineLog::record(const QByteArray& line) {
    if (!m_file.isOpen())
        return;
    m_file.write(line + '\n');
    m_file.flush();
}

} // namespace kindrel::sim
