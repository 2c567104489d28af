#pragma once

#include "HttpServer.h"

#include <QByteArray>

#include <optional>

namespace kindrel {

// Reads one HTTP/1.1 request from bytes as they arrive. Knows only Content-Length bodies;
// refuses what it cannot read safely with the status the server should answer.
class HttpRequestParser {
public:
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    enum class State { needMore, complete, failed };

    // Appends bytes and parses as far as they allow.
    State feed(const QByteArray& bytes);

    State state() const { return m_state; }
    // Valid once complete.
    const HttpServer::Request& request() const { return m_request; }
    // Set once failed: 400, 413, 431 or 501.
    int failureStatus() const { return m_failureStatus; }

private:
    State fail(int status);
    bool parseHead(const QByteArray& head);

    QByteArray m_buffer;
    HttpServer::Request m_request;
    std::optional<qsizetype> m_bodyLength; // known once the head is parsed
    State m_state = State::needMore;
    int m_failureStatus = 0;
};

} // namespace kindrel
