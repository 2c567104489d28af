#pragma once

// Splitting the daemon's byte stream into lines. Lines are cut on the bytes (a line feed
// byte never occurs inside a multi-byte UTF-8 character), and only complete lines are
// decoded, so a character that straddles two reads arrives whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace kindrel {

// Accumulates bytes and hands out complete lines (without their line feed). An incomplete
// line is kept up to maxLineBytes; a longer line is discarded up to its line feed.
class LineSplitter {
public:
    explicit LineSplitter(qsizetype maxLineBytes)
        : m_maxLineBytes(maxLineBytes) {}

    struct Output {
        QList<QByteArray> lines;    // complete lines in arrival order, empty ones included
        int discardedLongLines = 0; // lines that went over the bound (counted once each)
    };
    Output feed(QByteArrayView bytes);

private:
    qsizetype m_maxLineBytes;
    QByteArray m_pending;
    bool m_discarding = false;
};

} // namespace kindrel
