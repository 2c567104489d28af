#pragma once

#include "pairing/PairingError.h"
#include "pairing/PairingRecords.h"
#include "backend/HttpTransportError.h"
#include "foundation/JsonReadError.h"

#include <QByteArray>

#include <variant>

namespace kindrel {

// The backend's answers to the two pairing requests, turned into what they mean. Pure: the
// caller sends, these decide.

// "Send the identical pair request once more, marked as a retry."
struct RetryPairRequest {};

// The decoded record, a failure to throw (a PairingError, or the decoder's own error for an
// undecodable 200 answer), or for the pair request a single retry.
using PreviewOutcome = std::variant<PairingPreviewResponse, PairingError, JsonReadError>;
using PairOutcome = std::variant<PairDeviceResponse, PairingError, JsonReadError, RetryPairRequest>;

// status 0 stands for an answer that was not an HTTP answer.
PreviewOutcome mapPreviewAnswer(int status, const QByteArray& body);
PairOutcome mapPairAnswer(int status, const QByteArray& body, bool isRetry);

// The networkError message for a request that got no answer at all.
QString networkErrorMessage(const HttpTransportError& error);

// Throws the outcome's failure, if it holds one.
template <typename Outcome> void throwIfFailure(const Outcome& outcome) {
    if (const auto* error = std::get_if<PairingError>(&outcome))
        throw *error;
    if (const auto* error = std::get_if<JsonReadError>(&outcome))
        throw *error;
}

} // namespace kindrel
