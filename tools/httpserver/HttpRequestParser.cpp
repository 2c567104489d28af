/*
 * Assembles one request from bytes that arrive in pieces of whatever size. feed() collects them in
 * m_buffer until the blank line that ends the head, then parseHead() fills in the request and sets
 * m_bodyLength. From there feed() only waits for that many body bytes. The complete and failed
 * states are final: feed() returns them unchanged and drops further bytes.
 */
#include "HttpRequestParser.h"

#include <QUrl>

namespace kindrel {

namespace {

constexpr QByteArrayView kHeadEnd = "\r\n\r\n";

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

HttpRequestParser::State HttpRequestParser::feed(const QByteArray& bytes) {
    if (m_state != State::needMore)
        return m_state;
    m_buffer.append(bytes);

    if (!m_bodyLength) {
        const qsizetype end = m_buffer.indexOf(kHeadEnd);
        // The limit also applies while the end is still missing, so a head that never ends cannot
        // grow the buffer without bound.
        if (end < 0)
            return m_buffer.size() > kMaxHeaderBytes ? fail(431) : State::needMore;
        if (end > kMaxHeaderBytes)
            return fail(431);
        if (!parseHead(m_buffer.left(end)))
            return m_state;
        // Leaves the buffer starting at the body: with the blank line found at 60, 64 bytes go.
        m_buffer.remove(0, end + kHeadEnd.size());
    }
    if (m_buffer.size() < *m_bodyLength)
        return State::needMore;
    // Bytes beyond the body (a pipelined request) are ignored: every answer closes the
    // connection.
    m_request.body = m_buffer.left(*m_bodyLength);
    m_buffer.clear();
    m_state = State::complete;
    return m_state;
}

HttpRequestParser::State HttpRequestParser::fail(int status) {
    m_state = State::failed;
    m_failureStatus = status;
    m_buffer.clear();
    return m_state;
}

bool HttpRequestParser::parseHead(const QByteArray& head) {
    // Splitting at the line feed leaves a carriage return on each line but the last, which the cut
    // before the blank line already took.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1.")) {
        fail(400);
        return false;
    }
    m_request.method = requestLine[0];
    m_request.target = requestLine[1];
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // /a%3Fb?c=1 gives path /a?b and query c=1.
    const qsizetype question = m_request.target.indexOf('?');
    m_request.path = QUrl::fromPercentEncoding(question < 0 ? m_request.target
                                                            : m_request.target.left(question));
    if (question >= 0)
        m_request.query = QUrlQuery(QString::fromUtf8(m_request.target.mid(question + 1)));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Also refuses a space before the colon and a folded continuation line, since neither
        // leaves a valid token in front of the colon.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            fail(400);
            return false;
        }
        m_request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    if (m_request.hasHeader("Transfer-Encoding")) {
        fail(501);
        return false;
    }
    qsizetype length = 0;
    if (m_request.hasHeader("Content-Length")) {
        bool ok = false;
        const QByteArray text = m_request.header("Content-Length");
        length = text.toLongLong(&ok);
        // toLongLong accepts a sign, so +5 and -0 would pass as numbers without the sign checks.
        // An empty value fails the conversion.
        if (!ok || length < 0 || text.startsWith('+') || text.startsWith('-')) {
            fail(400);
            return false;
        }
    }
    if (length > HttpServer::kMaxBodyBytes) {
        fail(413);
        return false;
    }
    // Set even when there is no Content-Length: a length of 0 lets feed() complete the request
    // without waiting for a body.
    m_bodyLength = length;
    return true;
}

} // namespace kindrel
