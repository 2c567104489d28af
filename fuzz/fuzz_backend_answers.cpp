// The backend's answers: preview, pair, member profile, screen-time status and the heartbeat
// answer, each under any HTTP status. Decoding fails only with JsonReadError, and a record
// that decodes reads back the same after encoding. The answer mappings give one outcome for
// every status and body.

#include "FuzzCheck.h"

#include "pairing/PairingAnswers.h"
#include "pairing/PairingRecords.h"
#include "reporting/HeartbeatAnswer.h"
#include "reporting/ScreenTimeStatusResponse.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>

using namespace kindrel;

namespace {

// Statuses the mappings tell apart, and a few they do not.
constexpr std::array kStatuses{0,   200, 201, 204, 301, 400, 401, 403,
                               404, 409, 410, 429, 500, 502, 503};

template <typename Record> void checkRecord(const QByteArray& body) {
    Record record;
    try {
        record = Record::decode(body);
    } catch (const JsonReadError&) {
        return;
    }
    const QByteArray encoded = QByteArray::fromStdString(record.encode().dump());
    FUZZ_CHECK(Record::decode(encoded) == record);
}

void checkHeartbeatAnswer(const QByteArray& body) {
    const std::optional<HeartbeatAnswer> answer = decodeHeartbeatAnswer(body);
    if (!answer || !answer->intervalSeconds)
        return;
    FUZZ_CHECK(*answer->intervalSeconds >= 1);
    FUZZ_CHECK(std::floor(*answer->intervalSeconds) == *answer->intervalSeconds);
}

void checkMappings(int status, const QByteArray& body, bool isRetry) {
    const PreviewOutcome preview = mapPreviewAnswer(status, body);
    if (status != 200)
        FUZZ_CHECK(!std::holds_alternative<PairingPreviewResponse>(preview));
    const PairOutcome pair = mapPairAnswer(status, body, isRetry);
    if (status != 200)
        FUZZ_CHECK(!std::holds_alternative<PairDeviceResponse>(pair));
    if (std::holds_alternative<RetryPairRequest>(pair))
        FUZZ_CHECK(status == 409 && !isRetry); // at most one retry, and only on a conflict
    if (const auto* error = std::get_if<PairingError>(&pair))
        FUZZ_CHECK(!error->description().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const int status = provider.PickValueInArray(kStatuses);
    const bool isRetry = provider.ConsumeBool();
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArray body = QByteArray::fromStdString(rest);

    checkRecord<PairingPreviewResponse>(body);
    checkRecord<PairDeviceResponse>(body);
    checkRecord<APIErrorResponse>(body);
    checkRecord<MemberProfile>(body);
    checkRecord<ScreenTimeStatusResponse>(body);
    checkHeartbeatAnswer(body);
    checkMappings(status, body, isRetry);
    return 0;
}
