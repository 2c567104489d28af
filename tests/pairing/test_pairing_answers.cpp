/*
 * Feeds status codes and bodies straight into mapPreviewAnswer and mapPairAnswer, with no network,
 * and checks which outcome comes back. The describe() overloads flatten the returned variant into
 * one string, so a table row compares the kind of error and its wording in one go. Many expected
 * strings come from the same describe(), so a changed wording would pass there; descriptions()
 * pins the literal texts and has to be kept along with the tables. The other tests cover what
 * throwIfFailure throws, what a decoder error may reveal of the body, and the message for each
 * kind of transport failure.
 */
#include "pairing/PairingAnswers.h"
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"

using namespace kindrel;

namespace {

const QByteArray kPreview =
    R"({"member_name":"Emma","profile_name":"Kids","expires_at":"2030-01-01T00:00:00Z"})";
// The "200 without message" row cuts out the exact text of the last key with its leading comma. If
// the spacing or order here changes, that replace finds nothing and the row decodes instead of
// failing.
const QByteArray kPaired = R"({"device_id":42,"profile_id":7,"config_code":"cfg",)"
                           R"("doh_url":"https://d/q","dot_url":"tls://d","message":"Paired"})";

// The index of the active alternative picks the name, so this array must keep the same order and
// length as the alternatives behind error.value().
QString caseName(const PairingError& error) {
    static const char* names[] = {"networkError",       "serverError",  "storageError",
                                  "invalidCode",        "codeExpired",  "codeAlreadyUsed",
                                  "deviceLimitReached", "deviceRevoked"};
    return QString::fromLatin1(names[error.value().index()]);
}

// One line per outcome, so a table can say what it expects in a single column.
QString describe(const PairingError& error) {
    // The case name goes in front because a network error can carry free text. Without it, a wrong
    // kind of error with the right wording would still match.
    return caseName(error) + QStringLiteral(": ") + error.description();
}
QString describe(const PreviewOutcome& outcome) {
    if (const auto* error = std::get_if<PairingError>(&outcome))
        return describe(*error);
    // The decoder's own message is dropped here, so the tables only tell that decoding failed; the
    // tests further down check its text.
    if (std::holds_alternative<JsonReadError>(outcome))
        return QStringLiteral("decoder error");
    // Reached only when neither error type is held, so std::get cannot throw with the present
    // alternatives. A new alternative needs its own branch above this line.
    return QStringLiteral("preview of ") + std::get<PairingPreviewResponse>(outcome).memberName;
}
QString describe(const PairOutcome& outcome) {
    if (const auto* error = std::get_if<PairingError>(&outcome))
        return describe(*error);
    if (std::holds_alternative<JsonReadError>(outcome))
        return QStringLiteral("decoder error");
    // A retry is an outcome of its own, neither a failure nor a response, and must be ruled out
    // before the std::get below.
    if (std::holds_alternative<RetryPairRequest>(outcome))
        return QStringLiteral("retry");
    return QStringLiteral("device %1").arg(std::get<PairDeviceResponse>(outcome).deviceId);
}

// A null code or details leaves that optional empty. The body is made by the record's own
// encode(), so its key names follow the record.
QByteArray apiError(const char* error, const char* code = nullptr, const char* details = nullptr) {
    APIErrorResponse answer{QString::fromUtf8(error), std::nullopt, std::nullopt};
    if (code)
        answer.errorCode = QString::fromUtf8(code);
    if (details)
        answer.details = QString::fromUtf8(details);
    return QByteArray::fromStdString(answer.encode().dump());
}

} // namespace

class PairingAnswersTest : public QObject {
    Q_OBJECT
private slots:
    // Only 404 and 429 have a meaning of their own for a preview. The other HTTP statuses tried
    // here besides 200 become a server error with that number, whatever the body says.
    void previewAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QString tooMany =
            describe(PairingError::networkError(PairingMessage::tooManyAttempts));
        QTest::newRow("200") << 200 << kPreview << "preview of Emma";
        QTest::newRow("200 without expires_at")
            << 200 << QByteArray(R"({"member_name":"Emma","profile_name":"Kids"})")
            << "decoder error";
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << "decoder error";
        // Status 0 means there was no HTTP status at all, so the result is a network error and not
        // "code 0".
        QTest::newRow("not an HTTP answer")
            << 0 << QByteArray() << describe(PairingError::networkError("Invalid response"));
        QTest::newRow("404") << 404 << QByteArray() << describe(PairingError::invalidCode());
        // The server's "slow down" must not show up: the fixed text for too many attempts is used
        // whatever the body holds.
        QTest::newRow("429") << 429 << apiError("slow down") << tooMany;
        QTest::newRow("410 is only a server error here")
            << 410 << QByteArray() << describe(PairingError::serverError(410));
        // The same body would ask for a retry when pairing; a preview is never retried on it.
        QTest::newRow("409") << 409 << apiError("x", "CONFLICT")
                             << describe(PairingError::serverError(409));
        QTest::newRow("403 revoked body")
            << 403 << apiError("x", "DEVICE_REVOKED") << describe(PairingError::serverError(403));
        QTest::newRow("500") << 500 << QByteArray() << describe(PairingError::serverError(500));
        // 204 counts as success in HTTP, but only 200 is decoded, so an answer without content
        // ends as a server error.
        QTest::newRow("204") << 204 << QByteArray() << describe(PairingError::serverError(204));
    }
    void previewAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(describe(mapPreviewAnswer(status, body)), expected);
    }

    // The isRetry column matters for a 409 with the code CONFLICT: the first one asks for another
    // try, a second one has to end in a final error.
    void pairAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isRetry");
        QTest::addColumn<QString>("expected");
        const QString limit = describe(PairingError::deviceLimitReached());
        const QString used = describe(PairingError::codeAlreadyUsed());
        const QString invalidFormat =
            describe(PairingError::networkError("Invalid request format"));

        QTest::newRow("200") << 200 << kPaired << false << "device 42";
        QTest::newRow("200 on the retry") << 200 << kPaired << true << "device 42";
        // QByteArray::replace changes its object in place, so the row works on a copy and leaves
        // the constant whole for the others.
        QTest::newRow("200 without message")
            << 200 << QByteArray(kPaired).replace(R"(,"message":"Paired")", "") << false
            << "decoder error";
        QTest::newRow("not an HTTP answer")
            << 0 << QByteArray() << false
            << describe(PairingError::networkError("Invalid response"));

        // When both are present, details is shown in place of the more general error text.
        QTest::newRow("400 details win")
            << 400 << apiError("Bad request", nullptr, "Device name too long") << false
            << describe(PairingError::networkError("Device name too long"));
        QTest::newRow("400 error only")
            << 400 << apiError("Code must be 4 characters") << false
            << describe(PairingError::networkError("Code must be 4 characters"));
        QTest::newRow("400 not JSON") << 400 << QByteArray("Bad Request") << false << invalidFormat;
        // The error key is required, so this body does not decode and its details are lost too;
        // the fixed text takes over.
        QTest::newRow("400 without error key")
            << 400 << QByteArray(R"({"details":"d"})") << false << invalidFormat;

        QTest::newRow("403 DEVICE_REVOKED") << 403 << apiError("Revoked", "DEVICE_REVOKED") << false
                                            << describe(PairingError::deviceRevoked());
        // Codes are compared with regard to case, so this one is not recognised and the answer
        // stays a plain 403.
        QTest::newRow("403 lower-case code") << 403 << apiError("Revoked", "device_revoked")
                                             << false << describe(PairingError::serverError(403));
        QTest::newRow("403 not JSON")
            << 403 << QByteArray("Forbidden") << false << describe(PairingError::serverError(403));

        QTest::newRow("404") << 404 << QByteArray() << false
                             << describe(PairingError::invalidCode());

        QTest::newRow("409 CONFLICT first time")
            << 409 << apiError("Conflict", "CONFLICT") << false << "retry";
        // The code is judged before the text: while a retry is still open, the word "limit"
        // changes nothing.
        QTest::newRow("409 CONFLICT about a limit, first time")
            << 409 << apiError("Device LIMIT hit", "CONFLICT") << false << "retry";
        // With the retry spent, the error text decides. "LIMIT" is found although it is in
        // capitals, so the user reads about the device limit and not about a used code.
        QTest::newRow("409 CONFLICT about a limit, on the retry")
            << 409 << apiError("Device LIMIT hit", "CONFLICT") << true << limit;
        QTest::newRow("409 CONFLICT on the retry")
            << 409 << apiError("Conflict", "CONFLICT") << true << used;
        // The text has no "limit" in it, so the code alone must lead to this result, and at once,
        // without a retry.
        QTest::newRow("409 DEVICE_LIMIT_REACHED")
            << 409 << apiError("Too many devices", "DEVICE_LIMIT_REACHED") << false << limit;
        QTest::newRow("409 limit in the text only")
            << 409 << apiError("Profile limit exceeded") << false << limit;
        // Neither rule applies: the code differs in case, and the search for "limit" looks at the
        // error text, here "Conflict", not at the code. What remains is the default for a 409.
        QTest::newRow("409 lower-case limit code")
            << 409 << apiError("Conflict", "device_limit_reached") << false << used;
        // In lower case this is not the retry code, so even a first attempt ends with the used
        // code.
        QTest::newRow("409 lower-case conflict code")
            << 409 << apiError("Conflict", "conflict") << false << used;
        QTest::newRow("409 no code") << 409 << apiError("Code already used") << false << used;
        QTest::newRow("409 not JSON") << 409 << QByteArray("Conflict") << false << used;

        QTest::newRow("410") << 410 << QByteArray() << false
                             << describe(PairingError::codeExpired());
        // Spelled out here, unlike in the preview table, so that a change to the shared wording is
        // noticed.
        QTest::newRow("429") << 429 << QByteArray() << false
                             << describe(PairingError::networkError(
                                    "Too many attempts. Please wait and try again."));
        // None of these has a rule of its own. 201 is among them because success means exactly
        // 200, not the whole 2xx range.
        for (const int status : {401, 402, 405, 406, 407, 408, 418, 500, 502, 503, 201})
            QTest::addRow("%d", status)
                << status << QByteArray() << false << describe(PairingError::serverError(status));
    }
    void pairAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, isRetry);
        QFETCH(QString, expected);
        QCOMPARE(describe(mapPairAnswer(status, body, isRetry)), expected);
    }

    // A decoding failure has to leave throwIfFailure as a JsonReadError, not wrapped in a
    // PairingError, and still name the missing key.
    void decoderErrorIsThrownWithItsOwnText() {
        const PairOutcome outcome = mapPairAnswer(200, R"({"device_id":1})", false);
        try {
            throwIfFailure(outcome);
            QFAIL("no exception");
        } catch (const JsonReadError& error) {
            QVERIFY(QString::fromUtf8(error.what()).contains("profile_id"));
        }
        throwIfFailure(mapPairAnswer(409, apiError("x", "CONFLICT"), false)); // retry: no throw
    }

    // What the pairing window would show for an undecodable answer names the record, never
    // the body: a cut-off answer may end inside the device token.
    void undecodableAnswerTextLeavesTheBodyOut_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The count in the message is the length of the whole body: 15 bytes for device_id with
        // its brace and comma, 15 for profile_id, 14 up to the colon of config_code and 13 for the
        // opened value make 57. Change the body and the number changes too.
        QTest::newRow("cut inside a value")
            << QByteArray("{\"device_id\":1,\"profile_id\":2,\"config_code\":\"tok-5e1f0c9a")
            << "PairDeviceResponse: the data is not valid JSON (it ends early, after 57 bytes)";
        // 5e1000 is well-formed JSON but larger than a double can hold (about 1.8e308), so the
        // parser reports a range error, a different path from the cut-off text. The number itself
        // must not be quoted.
        QTest::newRow("number beyond any range")
            << QByteArray(R"({"device_id":1,"profile_id":5e1000})")
            << "PairDeviceResponse: the data is not valid JSON (a number is out of range)";
    }
    void undecodableAnswerTextLeavesTheBodyOut() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        try {
            throwIfFailure(mapPairAnswer(200, body, false));
            QFAIL("no exception");
        } catch (const JsonReadError& error) {
            // Compared as a whole, not with contains(), so any piece of the body added to the
            // message fails the row.
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        }
    }

    void descriptions_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("networkError")
            << PairingError::networkError("Invalid URL").description() << "Invalid URL";
        QTest::newRow("serverError") << PairingError::serverError(503).description()
                                     << "Server error (code 503). Please try again later.";
        QTest::newRow("storageError")
            << PairingError::storageError(PairingMessage::failedToStoreDeviceToken).description()
            << "Storage error: Failed to store device token";
        QTest::newRow("invalidCode") << PairingError::invalidCode().description()
                                     << "Invalid code. Please check and try again.";
        QTest::newRow("codeExpired") << PairingError::codeExpired().description()
                                     << "This code has expired. Request a new one.";
        QTest::newRow("codeAlreadyUsed") << PairingError::codeAlreadyUsed().description()
                                         << "This code has already been used. Request a new one.";
        QTest::newRow("deviceLimitReached") << PairingError::deviceLimitReached().description()
                                            << "Device limit reached for this profile.";
        QTest::newRow("deviceRevoked")
            << PairingError::deviceRevoked().description()
            << "Device was revoked by an admin. Contact them to re-pair.";
        // The lambda runs while the table is built. It catches by std::exception to show that a
        // handler knowing only the base class gets the same text through what().
        QTest::newRow("what() of a thrown error") << [] {
            try {
                throw PairingError::serverError(403);
            } catch (const std::exception& error) {
                return QString::fromUtf8(error.what());
            }
        }() << "Server error (code 403). Please try again later.";
    }
    void descriptions() {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(description, expected);
    }

    void transportMessages_data() {
        using Code = HttpTransportError::Code;
        QTest::addColumn<HttpTransportError::Code>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timed out")
            << Code::timedOut << "Request timed out. Check your internet connection and try again.";
        QTest::newRow("offline") << Code::notConnectedToInternet << "No internet connection.";
        QTest::newRow("host not found")
            << Code::cannotFindHost
            << "Cannot reach the server. Your DNS may be misconfigured — try toggling your network "
               "connection off and on.";
        QTest::newRow("refused") << Code::cannotConnectToHost << "Cannot connect to the server.";
        QTest::newRow("lost") << Code::networkConnectionLost
                              << "Connection was lost. Please try again.";
        // Every row is given the detail "SSL handshake failed", but only this code shows it; the
        // others have a fixed text and must ignore it.
        QTest::newRow("other") << Code::other << "Network error: SSL handshake failed";
    }
    void transportMessages() {
        QFETCH(HttpTransportError::Code, code);
        QFETCH(QString, expected);
        QCOMPARE(networkErrorMessage(HttpTransportError(code, "SSL handshake failed")), expected);
    }
};

KINDREL_TEST_MAIN(PairingAnswersTest)
#include "test_pairing_answers.moc"
