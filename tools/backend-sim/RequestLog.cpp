/*
 * Turns requests into JSON records and keeps them in memory and, once openFile() has succeeded, in
 * a file.
 */
#include "RequestLog.h"

#include <QDateTime>

namespace kindrel::sim {

namespace {
// The detour through QString replaces invalid UTF-8, on which nlohmann's dump() would throw in
// append().
std::string text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toStdString();
}
} // namespace

nlohmann::json requestRecord(const HttpServer::Request& request) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) {
        // A new name creates a null slot, which takes the value as it is; a repeated one finds a
        // string, so "a" then "b" becomes "a, b".
        auto& slot = headers[text(name)];
        slot = slot.is_string() ? slot.get<std::string>() + ", " + text(value) : text(value);
    }
    return {{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
            {"method", text(request.method)},
            {"path", request.path.toStdString()},
            {"query", request.query.toString(QUrl::FullyDecoded).toStdString()},
            {"headers", headers},
            {"body", text(request.body)}};
}

bool RequestLog::openFile(const QString& path) {
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void RequestLog::append(nlohmann::json entry) {
    // Taken before the entry is stored, so numbering starts at 1, and again at 1 after clear().
    entry["seq"] = m_entries.size() + 1;
    if (m_file.isOpen()) {
        const std::string line = entry.dump();
        m_file.write(line.data(), static_cast<qint64>(line.size()));
        m_file.write("\n");
        m_file.flush();
    }
    m_entries.push_back(std::move(entry));
}

void RequestLog::clear() {
    m_entries.clear();
    if (m_file.isOpen()) {
        m_file.resize(0);
        // resize() does not move the write position back; without this the next entry would land
        // at the old offset, after a gap.
        m_file.seek(0);
    }
}

} // namespace kindrel::sim
