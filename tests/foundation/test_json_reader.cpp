/*
 * Tests how JsonReader parses a record and reads typed keys from it, and the exact wording of its
 * errors. Each case is a body plus a read function; outcome runs the read and turns the value or
 * the thrown error into one string, so that successes and failures are compared in the same way.
 * The forms table crosses every type with the same set of situations, and the later tables cover
 * number notation, broken documents and errors that must not reveal the data. Since messages are
 * compared in full, rewording one in the reader means changing the rows here.
 */
#include "foundation/JsonReader.h"
#include "support/TestEnvironment.h"

#include <functional>

using namespace kindrel;

namespace {

// One read of key "k" from a record named "Rec", rendered as text: the value, "(absent)"
// for an optional that is not there, or "error: " and the reader's message.
using Read = std::function<QString(const JsonReader&)>;

QString text(const QString& value) {
    return value;
}
QString text(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(std::int64_t value) {
    return QString::number(value);
}
// Unsigned values need their own overload: 18446744073709551615 passed through the signed one
// would print as -1.
QString text(std::uint64_t value) {
    return QString::number(value);
}
// Seventeen significant digits are enough to tell any two doubles apart, and the g format drops
// trailing zeros, so 0.25 prints as 0.25 and 300.0 as 300.
QString text(double value) {
    return QString::number(value, 'g', 17);
}
// The overloads for the built-in types must be declared above this template, because
// argument-dependent lookup finds nothing for such types when it is instantiated.
template <typename T> QString text(const std::optional<T>& value) {
    return value ? text(*value) : QStringLiteral("(absent)");
}

// The reader is built inside the try block because its constructor throws for data that is not a
// JSON object, while the read throws for a bad key. Both end as text with the same prefix; any
// other exception escapes and fails the test.
QString outcome(const QByteArray& body, const Read& read) {
    try {
        return read(JsonReader(body, "Rec"));
    } catch (const JsonReadError& error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
}

// Wraps a member function of the reader as a Read of key k. The return type of the method selects
// the text overload, so required and optional reads need no separate wrapper. The method pointer
// is captured by value because the Read outlives this call.
template <typename Method> Read reading(Method method) {
    return [method](const JsonReader& reader) { return text((reader.*method)("k")); };
}

struct Form {
    const char* name;
    Read required;
    Read optional;
    const char* present;      // a value of the type, as JSON
    const char* presentText;  // how it reads
    const char* wrongType;    // a value of another type, as JSON
    const char* wrongMessage; // the reader's complaint about it
    const char* outOfRange;   // nullptr: the type has no range
    // Holds everything after the record name, whereas wrongMessage starts after the key. The
    // difference is needed for double: 1e400 already fails while the document is parsed, before a
    // key is looked up, so its message names no key.
    const char* rangeMessage;
};

} // namespace

// Lets a QTest column hold a Read. The macro specializes a Qt template and so must stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Read)

class JsonReaderTest : public QObject {
    Q_OBJECT
private slots:
    // Required and optional forms of every type against a present value, an absent key, a
    // null, a value of another type and a value beyond the type's range.
    void forms_data() {
        QTest::addColumn<Read>("read");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // The integer rows sit on the edges of their ranges. For i64 the present value is the
        // minimum, -2^63, and the refused one is 2^63, one above the maximum; for u64 they are
        // 2^64-1 and 2^64.
        const Form forms[] = {
            {"string", reading(&JsonReader::requiredString), reading(&JsonReader::optionalString),
             R"("tok")", "tok", "5", "is not a string (found number)", nullptr, nullptr},
            {"bool", reading(&JsonReader::requiredBool), reading(&JsonReader::optionalBool),
             "false", "false", R"("true")", "is not a boolean (found string)", nullptr, nullptr},
            {"i64", reading(&JsonReader::requiredI64), reading(&JsonReader::optionalI64),
             "-9223372036854775808", "-9223372036854775808", "1.5",
             "is not an integer in the signed 64-bit range (found number)", "9223372036854775808",
             "key \"k\" is not an integer in the signed 64-bit range (found number)"},
            {"u64", reading(&JsonReader::requiredU64), reading(&JsonReader::optionalU64),
             "18446744073709551615", "18446744073709551615", "-1",
             "is not an integer in the unsigned 64-bit range (found number)",
             "18446744073709551616",
             "key \"k\" is not an integer in the unsigned 64-bit range (found number)"},
            {"double", reading(&JsonReader::requiredDouble), reading(&JsonReader::optionalDouble),
             "0.25", "0.25", "true", "is not a number (found boolean)", "1e400",
             "the data is not valid JSON (a number is out of range)"},
        };
        // The value is pasted in as raw JSON, so 5 gives {"other":1,"k":5} and a string has to
        // bring its own quotes. The other key shows that unrelated keys don't disturb the read.
        const auto body = [](const char* value) {
            return QByteArray("{\"other\":1,\"k\":") + value + '}';
        };
        const QString missing = QStringLiteral("error: Rec: key \"k\" is missing");
        for (const Form& form : forms) {
            for (const bool required : {true, false}) {
                const Read& read = required ? form.required : form.optional;
                // Used for both a missing key and a null, which the reader treats alike: an
                // optional read gives nothing, and a required one reports the key as missing.
                const QString absent = required ? missing : QStringLiteral("(absent)");
                // Builds row names such as "optional i64: wrong type", which keeps them distinct
                // across the loops and tells which form failed.
                const auto row = [&](const char* kind, const QByteArray& json,
                                     const QString& expected) {
                    QTest::addRow("%s %s: %s", required ? "required" : "optional", form.name, kind)
                        << read << json << expected;
                };
                row("present", body(form.present), form.presentText);
                row("absent", R"({"other":1})", absent);
                row("null", body("null"), absent);
                // The same error is expected from both forms: optional excuses a missing value,
                // never one of the wrong type.
                row("wrong type", body(form.wrongType),
                    QStringLiteral("error: Rec: key \"k\" ") + form.wrongMessage);
                if (form.outOfRange)
                    row("out of range", body(form.outOfRange),
                        QStringLiteral("error: Rec: ") + form.rangeMessage);
            }
        }
    }
    void forms() {
        QFETCH(Read, read);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(body, read), expected);
    }

    // Where integers and fractions part: the wire distinguishes 300 from 300.0.
    void numberShapes_data() {
        QTest::addColumn<Read>("read");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const Read i64 = reading(&JsonReader::optionalI64);
        const Read u64 = reading(&JsonReader::optionalU64);
        const Read number = reading(&JsonReader::optionalDouble);
        const QString notSigned = QStringLiteral(
            "error: Rec: key \"k\" is not an integer in the signed 64-bit range (found number)");
        const QString notUnsigned = QStringLiteral(
            "error: Rec: key \"k\" is not an integer in the unsigned 64-bit range (found number)");
        // 2^63-1 has no exact double, so a reader that went through double would round it to 2^63
        // and fail here.
        QTest::newRow("i64 largest")
            << i64 << QByteArray(R"({"k":9223372036854775807})") << "9223372036854775807";
        QTest::newRow("i64 zero") << i64 << QByteArray(R"({"k":0})") << "0";
        QTest::newRow("i64 whole fraction") << i64 << QByteArray(R"({"k":300.0})") << notSigned;
        // The notation decides, not the value: 1e3 equals 1000 and is still refused as an integer,
        // while the double read below accepts it.
        QTest::newRow("i64 exponent") << i64 << QByteArray(R"({"k":1e3})") << notSigned;
        QTest::newRow("i64 below range")
            << i64 << QByteArray(R"({"k":-9223372036854775809})") << notSigned;
        // 2^53+1 is the first whole number a double can't hold; it would come back as
        // 9007199254740992.
        QTest::newRow("u64 exact beyond 2^53")
            << u64 << QByteArray(R"({"k":9007199254740993})") << "9007199254740993";
        QTest::newRow("u64 zero") << u64 << QByteArray(R"({"k":0})") << "0";
        QTest::newRow("u64 whole fraction") << u64 << QByteArray(R"({"k":1.0})") << notUnsigned;
        // The minus sign alone rules the number out for an unsigned read, although its value is
        // zero.
        QTest::newRow("u64 minus zero") << u64 << QByteArray(R"({"k":-0})") << notUnsigned;
        QTest::newRow("double integer") << number << QByteArray(R"({"k":300})") << "300";
        QTest::newRow("double negative integer") << number << QByteArray(R"({"k":-2})") << "-2";
        QTest::newRow("double exponent") << number << QByteArray(R"({"k":1e3})") << "1000";
        // 2^64 fits neither integer type but is an ordinary double, printed here rounded to 17
        // digits.
        QTest::newRow("double beyond 64 bits")
            << number << QByteArray(R"({"k":18446744073709551616})") << "1.8446744073709552e+19";
    }
    void numberShapes() {
        QFETCH(Read, read);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(body, read), expected);
    }

    // Failures of the data as a whole: the record is named, then where or how it failed.
    void wholeData_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray()
                               << "Rec: the data is not valid JSON (it ends "
                                  "early, after 0 bytes)";
        QTest::newRow("cut short") << QByteArray("{\"k\":1")
                                   << "Rec: the data is not valid JSON (it ends early, after 6 "
                                      "bytes)";
        // Byte positions count from one: n could still begin null, and the o at byte 2 can't
        // continue it. In the next row the stray x is byte 4.
        QTest::newRow("bad literal")
            << QByteArray("nope") << "Rec: the data is not valid JSON (syntax error at byte 2)";
        QTest::newRow("trailing text")
            << QByteArray("{} x") << "Rec: the data is not valid JSON (syntax error at byte 4)";
        QTest::newRow("array") << QByteArray("[]")
                               << "Rec: the data is not a JSON object (found array)";
        QTest::newRow("null") << QByteArray("null")
                              << "Rec: the data is not a JSON object (found null)";
        QTest::newRow("string") << QByteArray(R"("k")")
                                << "Rec: the data is not a JSON object (found string)";
        QTest::newRow("object with unknown keys") << QByteArray(R"({"x":[1,{"y":null}]})") << "";
    }
    void wholeData() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The read touches no key, so an error can only come from the constructor. Removing the
        // prefix lets the rows state the bare message, and an accepted document gives an empty
        // string.
        QCOMPARE(outcome(body, [](const JsonReader&) { return QString(); })
                     .remove(QStringLiteral("error: ")),
                 expected);
    }

    // The library's own messages quote what it read ("last read: ..."); the reader's never
    // do, since the data may carry a device token into a log or an alert.
    void errorsNeverQuoteTheData_data() {
        QTest::addColumn<QByteArray>("body");
        const auto row = [](const char* name, const char* body) {
            QTest::newRow(name) << QByteArray(body);
        };
        row("cut inside the token", "{\"token\":\"sk-live-7f3a9c20e1");
        row("token as a bare word", "sk-live-7f3a9c20e1");
        row("token after the value", R"({"token":"x"} sk-live-7f3a9c20e1)");
        row("bad escape after the token", R"({"token":"sk-live-7f3a9c20e1\q"})");
        // An ordinary literal is used because \xff has to become one raw byte; in a raw string it
        // would stay four characters of text. The rows around it need the opposite, a backslash
        // that reaches the parser.
        row("invalid UTF-8 after the token", "{\"token\":\"sk-live-7f3a9c20e1\xff\"}");
        row("lone surrogate after the token", R"({"token":"sk-live-7f3a9c20e1\ud800"})");
        row("token as an overflowing number", R"({"token":"x","id":70939201e1000})");
        row("token in a value of the wrong type", R"({"token":"x","id":"sk-live-7f3a9c20e1"})");
        row("token in a value of the wrong type 2", R"({"token":["sk-live-7f3a9c20e1"],"id":1})");
        row("token in an array", R"(["sk-live-7f3a9c20e1"])");
    }
    void errorsNeverQuoteTheData() {
        QFETCH(QByteArray, body);
        // The rows fail at different stages. Broken documents and the array stop in the
        // constructor, a string id stops at the first read, and the row with id 1 passes that read
        // and fails on the token.
        const QString error = outcome(body, [](const JsonReader& reader) {
            reader.requiredI64("id");
            return reader.requiredString("token");
        });
        // Without this check a row that unexpectedly succeeded could pass without having tested
        // any error message.
        QVERIFY2(error.startsWith(QStringLiteral("error: Rec: ")), qPrintable(error));
        // Short fragments are searched for, so that a message quoting only the start or the end of
        // the token is caught as well. The digits belong to the overflowing number.
        for (const char* part : {"sk-live", "7f3a9c", "20e1", "70939201", "last read"})
            QVERIFY2(!error.contains(QLatin1String(part)), qPrintable(error));
    }

    void readOrNulloptTurnsReadErrorsIntoNothing() {
        const JsonReader reader(R"({"n":"x","s":"text"})", "Rec");
        // Key n holds a string, so calling optionalU64 directly would throw; the wrapper turns
        // that into nullopt.
        QCOMPARE(readOrNullopt([&] { return reader.optionalU64("n"); }), std::nullopt);
        QCOMPARE(readOrNullopt([&] { return reader.optionalString("s"); }),
                 std::optional<QString>("text"));
        QCOMPARE(readOrNullopt([&] { return reader.requiredString("s"); }),
                 std::optional<QString>("text"));
        // The reader is constructed inside the lambda because its constructor is what throws;
        // built outside, the error would escape the wrapper.
        QVERIFY(!readOrNullopt([] { return JsonReader("[]", "Rec"); }));
        QVERIFY(readOrNullopt([] { return JsonReader("{}", "Rec"); }));
    }
};

KINDREL_TEST_MAIN(JsonReaderTest)
#include "test_json_reader.moc"
