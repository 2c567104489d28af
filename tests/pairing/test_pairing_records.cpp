/*
 * Checks the JSON records of the pairing calls on their own: what they accept, what they refuse
 * and what they write. Decoding is strict, in that a missing or mistyped key throws a
 * JsonReadError naming that key, while unknown keys are ignored. A table pairs each body with a
 * decoder held in a std::function, so one test body serves four record types. Encoding is checked
 * by round trips and by making sure that empty optionals leave no key behind.
 */
#include "pairing/PairingRecords.h"
#include "support/TestEnvironment.h"

#include <functional>

using namespace kindrel;

namespace {

using Decoder = std::function<void(const QByteArray&)>;

// The decoder's message, or an empty string when the body decodes.
QString decodeFailure(const Decoder& decode, const QByteArray& body) {
    // Only JsonReadError is turned into text. Any other exception passes through and fails the
    // test, so a decoder cannot get by with a foreign error type.
    try {
        decode(body);
        return {};
    } catch (const JsonReadError& error) {
        return QString::fromUtf8(error.what());
    }
}

// The device_id is 2^53 + 1, the first whole number a double cannot hold; read through a double it
// would become 9007199254740992. The "unknown" key is there to show that extra keys do no harm.
const QByteArray kFullPair =
    R"({"device_id":9007199254740993,"profile_id":7,"profile_name":"Kids","config_code":"c1",)"
    R"("doh_url":"https://dns.example/q","dot_url":"tls://dns.example","message":"Paired",)"
    R"("member_type":"child","device_config_code":"dc","device_doh_url":"https://dns.example/d",)"
    R"("unknown":[1,2]})";

} // namespace

// QFETCH needs the function type registered with Qt's meta types. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Decoder)

class PairingRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void pairDeviceResponseDecodesEveryKey() {
        const PairDeviceResponse response = PairDeviceResponse::decode(kFullPair);
        QCOMPARE(response.deviceId, Q_INT64_C(9007199254740993)); // exact beyond 2^53
        QCOMPARE(response.profileId, 7);
        QCOMPARE(response.profileName, std::optional<QString>("Kids"));
        QCOMPARE(response.configCode, QStringLiteral("c1"));
        QCOMPARE(response.dohUrl, QStringLiteral("https://dns.example/q"));
        QCOMPARE(response.dotUrl, QStringLiteral("tls://dns.example"));
        QCOMPARE(response.message, QStringLiteral("Paired"));
        QCOMPARE(response.memberType, std::optional<QString>("child"));
        QCOMPARE(response.deviceConfigCode, std::optional<QString>("dc"));
        QCOMPARE(response.deviceDohUrl, std::optional<QString>("https://dns.example/d"));
        // And back: the encoded record decodes to the same values.
        QCOMPARE(PairDeviceResponse::decode(QByteArray::fromStdString(response.encode().dump())),
                 response);
    }

    void strictDecoding_data() {
        QTest::addColumn<Decoder>("decode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failureMentions"); // empty: decodes

        const Decoder pair = [](const QByteArray& b) { PairDeviceResponse::decode(b); };
        const Decoder preview = [](const QByteArray& b) { PairingPreviewResponse::decode(b); };
        const Decoder apiError = [](const QByteArray& b) { APIErrorResponse::decode(b); };
        const Decoder profile = [](const QByteArray& b) { MemberProfile::decode(b); };
        // Holds just the required keys. The rows below edit it by exact text, so a changed space
        // or value here would turn their replacements into no-ops.
        const QByteArray minimalPair =
            R"({"device_id":1,"profile_id":2,"config_code":"c","doh_url":"d","dot_url":"t",)"
            R"("message":"m"})";
        // Adds a key after the message: pairWith with "member_type":null gives a body ending in
        // "message":"m","member_type":null}.
        const auto pairWith = [&](const char* extra) {
            return QByteArray(minimalPair)
                .replace(R"("message":"m")", QByteArray(R"("message":"m",)") + extra);
        };

        QTest::newRow("pair: optional keys absent") << pair << minimalPair << "";
        // For an optional key, null means the same as absent; two rows further down, null in a
        // required key fails.
        QTest::newRow("pair: optional key null") << pair << pairWith(R"("member_type":null)") << "";
        QTest::newRow("pair: without message")
            << pair << QByteArray(minimalPair).replace(R"(,"message":"m")", "") << "\"message\"";
        QTest::newRow("pair: message null")
            << pair << QByteArray(minimalPair).replace(R"("m"})", "null}") << "\"message\"";
        QTest::newRow("pair: device_id as text")
            << pair << QByteArray(minimalPair).replace(R"("device_id":1)", R"("device_id":"1")")
            << "\"device_id\"";
        QTest::newRow("pair: device_id with a fraction")
            << pair << QByteArray(minimalPair).replace(R"("device_id":1)", R"("device_id":1.5)")
            << "\"device_id\"";
        // This is 2^64 - 1, which fits an unsigned 64-bit number but not the signed identifier. It
        // must be refused, not wrapped round to -1.
        QTest::newRow("pair: device_id beyond 64 bits")
            << pair
            << QByteArray(minimalPair)
                   .replace(R"("device_id":1)", R"("device_id":18446744073709551615)")
            << "\"device_id\"";
        // Optional excuses a missing key, not a wrong type: a number where text belongs is an
        // error, not an empty value.
        QTest::newRow("pair: optional key of the wrong type")
            << pair << pairWith(R"("profile_name":5)") << "\"profile_name\"";
        QTest::newRow("pair: not JSON") << pair << QByteArray("<html>") << "not valid JSON";
        QTest::newRow("pair: an array") << pair << QByteArray("[]") << "not a JSON object";

        QTest::newRow("preview: complete")
            << preview << QByteArray(R"({"member_name":"E","profile_name":"K","expires_at":"x"})")
            << "";
        QTest::newRow("preview: without expires_at")
            << preview << QByteArray(R"({"member_name":"E","profile_name":"K"})")
            << "\"expires_at\"";

        QTest::newRow("api error: error only") << apiError << QByteArray(R"({"error":"e"})") << "";
        QTest::newRow("api error: without error")
            << apiError << QByteArray(R"({"error_code":"CONFLICT"})") << "\"error\"";

        QTest::newRow("profile: without family name")
            << profile << QByteArray(R"({"id":3,"first_name":"Emma","age_group":"child"})") << "";
        QTest::newRow("profile: without age group")
            << profile << QByteArray(R"({"id":3,"first_name":"Emma"})") << "\"age_group\"";
    }
    void strictDecoding() {
        QFETCH(Decoder, decode);
        QFETCH(QByteArray, body);
        QFETCH(QString, failureMentions);
        const QString failure = decodeFailure(decode, body);
        // Success needs its own branch, because every string contains the empty string and the
        // check below would accept any failure.
        if (failureMentions.isEmpty())
            QCOMPARE(failure, QString());
        else
            QVERIFY2(failure.contains(failureMentions), qPrintable(failure));
    }

    void pairRequestLeavesAbsentOptionalsOut() {
        // The values are given in the order of the record's fields, so a field moved or inserted
        // there shifts them. The std::nullopt is the app version.
        PairDeviceRequest request{"ABCD", QString(64, 'a'), "macos", "Debian 12", std::nullopt,
                                  "Den",  "stable-1"};
        const nlohmann::json encoded = request.encode();
        QVERIFY(!encoded.contains("app_version"));
        // Seven fields less the absent one. The count also catches a key written as null under
        // some other name.
        QCOMPARE(encoded.size(), size_t(6));
        QCOMPARE(QString::fromStdString(encoded.at("device_name").get<std::string>()),
                 QStringLiteral("Den"));
        QCOMPARE(PairDeviceRequest::decode(QByteArray::fromStdString(encoded.dump())), request);

        request.appVersion = "1.4.0";
        // Swaps which optional is empty, so leaving keys out is shown for more than one field.
        request.osVersion.reset();
        const nlohmann::json withVersion = request.encode();
        QCOMPARE(withVersion.at("app_version").get<std::string>(), std::string("1.4.0"));
        QVERIFY(!withVersion.contains("os_version"));
        QCOMPARE(PairingPreviewRequest{"ABCD"}.encode().dump(), std::string(R"({"code":"ABCD"})"));
    }
};

KINDREL_TEST_MAIN(PairingRecordsTest)
#include "test_pairing_records.moc"
