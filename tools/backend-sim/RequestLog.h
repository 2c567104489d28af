#pragma once

#include "HttpServer.h"

#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace kindrel::sim {

// A request as the log records it: "time", "method", "path", "query", "headers" (an object,
// names as sent, repeated headers joined by ", ") and "body" (text; invalid UTF-8 replaced).
nlohmann::json requestRecord(const HttpServer::Request& request);

// Every request the simulated backend received, in order: kept in memory for the control
// interface and, when a file is given, appended to it as one JSON object per line and
// flushed at once, so a reader sees a request as soon as it has arrived. Nothing is
// redacted: this is a test tool on loopback and the tests read the tokens it was sent.
class RequestLog {
public:
    // Starts the file afresh. False (with the reason in errorString()) when it cannot be opened.
    bool openFile(const QString& path);
    QString errorString() const { return m_file.errorString(); }

    void append(nlohmann::json entry);
    const std::vector<nlohmann::json>& entries() const { return m_entries; }
    // Forgets every entry and empties the file.
    void clear();

private:
    std::vector<nlohmann::json> m_entries;
    QFile m_file;
};

} // namespace kindrel::sim
