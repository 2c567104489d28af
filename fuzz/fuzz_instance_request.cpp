// The instance channel's request line, read from whatever a peer has sent so far. Reading a
// prefix of the bytes never contradicts reading them all (a complete request stays the same
// request, a refused one stays refused), so the outcome does not depend on how the peer's
// writes arrive; an accepted request is one trimmed line within the bound.

#include "FuzzCheck.h"

#include "app/InstanceRequest.h"

using namespace kindrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView received(reinterpret_cast<const char*>(data), qsizetype(size));
    const InstanceRequestRead whole = readInstanceRequest(received);
    using State = InstanceRequestRead::State;

    for (qsizetype length = 0; length <= received.size(); ++length) {
        const InstanceRequestRead prefix = readInstanceRequest(received.first(length));
        if (prefix.state == State::incomplete)
            continue;
        FUZZ_CHECK(prefix.state == whole.state);
        FUZZ_CHECK(prefix.line == whole.line);
    }

    if (whole.state != State::complete)
        return 0;
    FUZZ_CHECK(whole.line.toUtf8().size() < kMaxInstanceRequestBytes * 3); // U+FFFD is 3 bytes
    FUZZ_CHECK(!whole.line.contains(u'\n'));
    FUZZ_CHECK(whole.line == whole.line.trimmed());

    const InstanceRequest request = parseInstanceRequest(whole.line);
    using Kind = InstanceRequest::Kind;
    FUZZ_CHECK((request.kind == Kind::status) == (whole.line == QLatin1String("status")));
    if (request.kind == Kind::showOther)
        FUZZ_CHECK(QStringLiteral("show ") + request.window == whole.line);
    return 0;
}
