/*
 * Maps an HTTP status and body to a decoded record, a pairing error or a request to retry. The
 * status picks the case first, and the body is read only where it can refine the answer. An error
 * body that cannot be read never becomes an error of its own: the status alone then decides.
 */
#include "pairing/PairingAnswers.h"

#include "foundation/JsonReader.h"

#include <optional>

namespace kindrel {

namespace {

std::optional<APIErrorResponse> apiError(const QByteArray& body) {
    return readOrNullopt([&] { return APIErrorResponse::decode(body); });
}

// Outcome is named by the caller because the two returns have different types, and each converts
// to a variant alternative. Exceptions other than JsonReadError pass through.
template <typename Record, typename Outcome> Outcome decoded(const QByteArray& body) {
    try {
        return Record::decode(body);
    } catch (const JsonReadError& error) {
        return error;
    }
}

PairOutcome conflict(const QByteArray& body, bool isRetry) {
    const std::optional<APIErrorResponse> answer = apiError(body);
    if (!answer)
        return PairingError::codeAlreadyUsed();
    // Tested before the limit check, so a first CONFLICT is retried whatever its text says. With
    // the text "Device limit exceeded", the first attempt yields RetryPairRequest and the retry
    // yields deviceLimitReached. Because a retry cannot ask for another, the caller cannot loop.
    if (answer->errorCode == QLatin1String("CONFLICT") && !isRetry)
        return RetryPairRequest{};
    // The text is searched as well as the code, in lower case, so "Limit" and "limit" both count.
    if (answer->error.toLower().contains(QLatin1String("limit")) ||
        answer->errorCode == QLatin1String("DEVICE_LIMIT_REACHED"))
        return PairingError::deviceLimitReached();
    return PairingError::codeAlreadyUsed();
}

} // namespace

PreviewOutcome mapPreviewAnswer(int status, const QByteArray& body) {
    switch (status) {
    case 0:
        return PairingError::networkError(PairingMessage::invalidResponse);
    case 200:
        return decoded<PairingPreviewResponse, PreviewOutcome>(body);
    case 404:
        return PairingError::invalidCode();
    case 429:
        return PairingError::networkError(PairingMessage::tooManyAttempts);
    // Takes in other success codes too: a 201 ends as serverError(201), as only 200 is decoded.
    default:
        return PairingError::serverError(status);
    }
}

PairOutcome mapPairAnswer(int status, const QByteArray& body, bool isRetry) {
    switch (status) {
    case 0:
        return PairingError::networkError(PairingMessage::invalidResponse);
    case 200:
        return decoded<PairDeviceResponse, PairOutcome>(body);
    case 400: {
        const std::optional<APIErrorResponse> answer = apiError(body);
        if (!answer)
            return PairingError::networkError(PairingMessage::invalidRequestFormat);
        // The details are preferred to the general error text when the backend sends them.
        return PairingError::networkError(answer->details.value_or(answer->error));
    }
    case 403: {
        const std::optional<APIErrorResponse> answer = apiError(body);
        if (answer && answer->errorCode == QLatin1String("DEVICE_REVOKED"))
            return PairingError::deviceRevoked();
        // A 403 without the revoked code, or with an unreadable body, stays a plain server error,
        // so the user is not told of a revocation that the backend did not report.
        return PairingError::serverError(403);
    }
    case 404:
        return PairingError::invalidCode();
    case 409:
        return conflict(body, isRetry);
    case 410:
        return PairingError::codeExpired();
    case 429:
        return PairingError::networkError(PairingMessage::tooManyAttempts);
    default:
        return PairingError::serverError(status);
    }
}

QString networkErrorMessage(const HttpTransportError& error) {
    using Code = HttpTransportError::Code;
    // There is no default, so a compiler that checks enum switches can point out a newly added
    // code. Until it is handled, such a code gets the general text at the end.
    switch (error.code()) {
    case Code::timedOut:
        return QStringLiteral("Request timed out. Check your internet connection and try again.");
    case Code::notConnectedToInternet:
        return QStringLiteral("No internet connection.");
    case Code::cannotFindHost:
        return QStringLiteral("Cannot reach the server. Your DNS may be misconfigured — try "
                              "toggling your network connection off and on.");
    case Code::cannotConnectToHost:
        return QStringLiteral("Cannot connect to the server.");
    case Code::networkConnectionLost:
        return QStringLiteral("Connection was lost. Please try again.");
    case Code::other:
        break;
    }
    return QStringLiteral("Network error: ") + error.description();
}

} // namespace kindrel
