// The subscription's line framing fed the same bytes split into arbitrary chunks: every split
// gives the lines (and the count of discarded over-long lines) that a plain split of the
// whole stream on line feeds gives, and no line held is longer than the bound. Every line is
// then classified as the client does.

#include "FuzzCheck.h"

#include "daemon/DaemonProtocol.h"
#include "daemon/LineFraming.h"
#include "foundation/Utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace kindrel;

namespace {

// The framing as a whole-stream model: complete segments within the bound are lines; a
// segment over the bound is discarded, the unterminated tail included.
LineSplitter::Output model(QByteArrayView stream, qsizetype maxLineBytes) {
    LineSplitter::Output output;
    const QList<QByteArrayView> segments = [&] {
        QList<QByteArrayView> parts;
        qsizetype start = 0;
        for (qsizetype i = 0; i < stream.size(); ++i) {
            if (stream[i] == '\n') {
                parts.append(stream.sliced(start, i - start));
                start = i + 1;
            }
        }
        parts.append(stream.sliced(start));
        return parts;
    }();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const bool complete = i + 1 < segments.size();
        if (segments[i].size() > maxLineBytes)
            ++output.discardedLongLines;
        else if (complete)
            output.lines.append(segments[i].toByteArray());
    }
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const qsizetype maxLineBytes = provider.ConsumeIntegralInRange<qsizetype>(1, 96);
    std::vector<size_t> chunkSizes;
    for (int n = provider.ConsumeIntegralInRange(0, 12); n > 0; --n)
        chunkSizes.push_back(provider.ConsumeIntegralInRange<size_t>(1, 40));
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArrayView stream(rest.data(), qsizetype(rest.size()));

    LineSplitter chunked(maxLineBytes);
    LineSplitter::Output seen = chunked.feed({}); // an empty read changes nothing
    qsizetype offset = 0;
    for (size_t i = 0; offset < stream.size(); ++i) {
        const qsizetype length =
            chunkSizes.empty() ? stream.size()
                               : std::min<qsizetype>(qsizetype(chunkSizes[i % chunkSizes.size()]),
                                                     stream.size() - offset);
        LineSplitter::Output output = chunked.feed(stream.sliced(offset, length));
        seen.lines.append(output.lines);
        seen.discardedLongLines += output.discardedLongLines;
        offset += length;
    }

    const LineSplitter::Output expected = model(stream, maxLineBytes);
    FUZZ_CHECK(seen.lines == expected.lines);
    FUZZ_CHECK(seen.discardedLongLines == expected.discardedLongLines);
    for (const QByteArray& line : seen.lines) {
        FUZZ_CHECK(line.size() <= maxLineBytes);
        FUZZ_CHECK(!line.contains('\n'));
        if (decodeUtf8(line)) {
            const DaemonMessage message = classifyDaemonLine(line);
            FUZZ_CHECK(!(message.event && message.status));
            FUZZ_CHECK(!message.event || message.event->event.has_value());
        }
    }
    return 0;
}
