#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kindrel::sim {

// Records every line the daemon receives, byte for byte and one per line, flushed at once so
// that a test can read the file while the simulator runs.
class ReceivedLineLog {
public:
    // An empty path records nothing.
    bool open(const QString& path);
    QString errorString() const { return m_file.errorString(); }

    void record(const QByteArray& line);

private:
    QFile m_file;
};

} // namespace kindrel::sim
