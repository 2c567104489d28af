// A record's one field list drives reading and writing: each field type goes through the
// reader's accessor of its kind, plain fields are required, optional ones may be absent, and
// the first field in list order that fails is the one the error names.
#include "foundation/JsonRecord.h"
#include "support/JsonCompare.h"
#include "support/TestEnvironment.h"

using namespace kindrel;
using namespace kindrel::test;

namespace {

// One field of every type a wire record holds, required and optional.
struct Sample {
    QString name;
    std::optional<QString> note;
    bool isOn = false;
    std::optional<bool> flag;
    // On 64-bit Linux qint64 is long long and std::int64_t is long, so count and offset are
    // distinct types to a template although both hold 64 signed bits.
    qint64 count = 0;
    std::optional<std::int64_t> offset;
    std::uint64_t id = 0;
    std::optional<std::uint64_t> big;
    double ratio = 0;
    std::optional<double> weight;

    // The record type is deduced, so one list can take a Sample being filled and a const one being
    // written. The order of the visits matters: it decides which field an error names.
    static void fields(auto& record, auto&& visit) {
        visit("name", record.name);
        visit("note", record.note);
        visit("is_on", record.isOn);
        visit("flag", record.flag);
        visit("count", record.count);
        visit("offset", record.offset);
        visit("id", record.id);
        visit("big", record.big);
        visit("ratio", record.ratio);
        visit("weight", record.weight);
    }
    // Compares every member, and an absent optional differs from one holding 0 or false.
    bool operator==(const Sample&) const = default;
};

// Gives the error text, or an empty string when the read succeeds. An exception of another type
// passes through and fails the test.
QString readError(const QByteArray& json) {
    try {
        readJsonRecord<Sample>(json, "Sample");
    } catch (const JsonReadError& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

class JsonRecordTest : public QObject {
    Q_OBJECT
private slots:
    // Every field read from its key and written back as the same JSON, number kinds included.
    void everyFieldTypeReadsAndWritesBack_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written"); // empty: the same as read
        // The id is the largest unsigned 64-bit value, which a double would round to
        // 18446744073709551616. The flag false and big 0 must be written too, since a present zero
        // value is not an absent one.
        QTest::newRow("every key")
            << QByteArray(R"({"name":"n","note":"x","is_on":true,"flag":false,"count":-7,)"
                          R"("offset":-9223372036854775808,"id":18446744073709551615,)"
                          R"("big":0,"ratio":0.5,"weight":2.5})")
            << QByteArray();
        // The expected JSON is the input, so absent optionals must be left out of the output and
        // not written as null. An empty name still counts as present.
        QTest::newRow("only the required keys")
            << QByteArray(R"({"name":"","is_on":false,"count":0,"id":1,"ratio":-1.5})")
            << QByteArray();
        // The ratio is read from the integer 3 but written as 3.0, because the field is a double.
        QTest::newRow("optionals null, and an unknown key")
            << QByteArray(R"({"name":"n","note":null,"is_on":true,"flag":null,"count":1,)"
                          R"("offset":null,"id":2,"big":null,"ratio":3,"weight":null,"x":[]})")
            << QByteArray(R"({"name":"n","is_on":true,"count":1,"id":2,"ratio":3.0})");
    }
    void everyFieldTypeReadsAndWritesBack() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const Sample sample = readJsonRecord<Sample>(json, "Sample");
        const nlohmann::json expected = parsedJson(written.isEmpty() ? json : written);
        QCOMPARE_JSON(writeJsonRecord(sample), expected);
        // In the last row this reads JSON without the null keys, so it also shows that null and
        // absent give equal records.
        QVERIFY(readJsonRecord<Sample>(QByteArray::fromStdString(expected.dump()), "Sample") ==
                sample);
    }

    // Reading and writing share one list, so a key tied to the wrong member could survive the
    // round trip. Here the members are compared with values given separately.
    void valuesLandInTheirFields() {
        const Sample sample = readJsonRecord<Sample>(
            R"({"name":"n","note":"x","is_on":true,"flag":false,"count":-7,"offset":5,)"
            R"("id":18446744073709551615,"big":3,"ratio":0.5,"weight":2})",
            "Sample");
        // The values are matched to members by position, so reordering Sample's members means
        // reordering this list.
        const Sample expected{QStringLiteral("n"),
                              QStringLiteral("x"),
                              true,
                              false,
                              -7,
                              5,
                              18446744073709551615ULL,
                              3,
                              0.5,
                              2.0};
        QVERIFY(sample == expected);
    }

    // Several faults at once: the error names the first listed field that fails.
    void errorNamesTheFirstFailingField_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("name and count wrong")
            << QByteArray(R"({"name":1,"is_on":true,"count":"x","id":1,"ratio":1})")
            << R"(Sample: key "name" is not a string (found number))";
        // 1.5 is refused and not cut to 1, and count comes before the missing id in the list.
        QTest::newRow("count a fraction, id missing")
            << QByteArray(R"({"name":"n","is_on":true,"count":1.5,"ratio":1})")
            << R"(Sample: key "count" is not an integer in the signed 64-bit range (found number))";
        // A count of -1 is accepted, while an id of -1 is refused and does not wrap to
        // 18446744073709551615.
        QTest::newRow("id negative, ratio missing")
            << QByteArray(R"({"name":"n","is_on":true,"count":-1,"id":-1})")
            << R"(Sample: key "id" is not an integer in the unsigned 64-bit range (found number))";
        // Here is_on is visited before flag, so the missing key is reported although flag is wrong
        // as well.
        QTest::newRow("flag a string, is_on missing")
            << QByteArray(R"({"name":"n","flag":"yes","count":1,"id":1,"ratio":1})")
            << R"(Sample: key "is_on" is missing)";
        // Optional means the key may be absent or null; a value of the wrong type is still an
        // error.
        QTest::newRow("weight a string")
            << QByteArray(R"({"name":"n","is_on":true,"count":1,"id":1,"ratio":1,"weight":"1"})")
            << R"(Sample: key "weight" is not a number (found string))";
        QTest::newRow("not an object")
            << QByteArray("[]") << "Sample: the data is not a JSON object (found array)";
    }
    void errorNamesTheFirstFailingField() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QCOMPARE(readError(json), error);
    }
};

KINDREL_TEST_MAIN(JsonRecordTest)
#include "test_json_record.moc"
