// The daemon's records as read from the socket: status, event, response and the stable
// identifier reply. Whatever the bytes, decoding either fails cleanly (nullopt, or
// JsonReadError from the throwing readers) or gives a record that, encoded and decoded again,
// is the same record. A subscription line is classified consistently with the decoders.
// Commands the app sends carry any text and read back unchanged.

#include "FuzzCheck.h"

#include "daemon/DaemonProtocol.h"
#include "foundation/JsonReader.h"

using namespace kindrel;

namespace {

QByteArray bytesOf(const nlohmann::json& object) {
    return QByteArray::fromStdString(object.dump());
}

template <typename Record, typename Decode, typename Encode>
void checkRoundTrip(const std::optional<Record>& decoded, Decode decode, Encode encode) {
    if (!decoded)
        return;
    const std::optional<Record> again = decode(bytesOf(encode(*decoded)));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *decoded);
}

void checkThrowingReaders(const QByteArray& bytes) {
    try {
        FUZZ_CHECK(readDaemonResponse(bytes) == decodeDaemonResponse(bytes));
    } catch (const JsonReadError&) {
        FUZZ_CHECK(!decodeDaemonResponse(bytes));
    }
    try {
        FUZZ_CHECK(readStableIdResponse(bytes) == decodeStableIdResponse(bytes));
    } catch (const JsonReadError&) {
        FUZZ_CHECK(!decodeStableIdResponse(bytes));
    }
}

void checkCommandText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes); // valid UTF-16 by construction
    const QByteArray line = serializeCommandLine(DaemonCommand::setUpdateChannel(text));
    FUZZ_CHECK(line.endsWith('\n'));
    FUZZ_CHECK(line.count('\n') == 1); // one command is one line, whatever the text holds
    const JsonReader reader(line, "command");
    FUZZ_CHECK(reader.requiredString("channel") == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<DaemonStatus> status = decodeDaemonStatus(bytes);
    const std::optional<DaemonEvent> event = decodeDaemonEvent(bytes);
    checkRoundTrip(status, decodeDaemonStatus, encodeDaemonStatus);
    checkRoundTrip(event, decodeDaemonEvent, encodeDaemonEvent);
    checkRoundTrip(decodeDaemonResponse(bytes), decodeDaemonResponse, encodeDaemonResponse);
    checkRoundTrip(decodeStableIdResponse(bytes), decodeStableIdResponse, encodeStableIdResponse);
    checkThrowingReaders(bytes);

    const DaemonMessage message = classifyDaemonLine(bytes);
    if (event && event->event) {
        FUZZ_CHECK(message.event == event);
        FUZZ_CHECK(!message.status);
    } else {
        FUZZ_CHECK(!message.event);
        FUZZ_CHECK(message.status == status);
    }
    (void)updateLifecycleFromRaw(status ? status->updateStatus : std::nullopt);

    checkCommandText(bytes);
    return 0;
}
