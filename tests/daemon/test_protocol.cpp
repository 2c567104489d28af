/*
 * Runs the daemon protocol's JSON readers and writers against tables of raw lines and checks what
 * comes out. Qt Test pairs a slot ending in _data with the slot of the same name: the first fills
 * a table, and the second runs once per row and pulls its columns back with QFETCH, so column
 * names and types must agree in both. Incoming text goes through the decoders and is mostly
 * checked by encoding it again and comparing canonical text. Later slots cover how subscription
 * lines are sorted into events and statuses, how commands become single lines, and how failures
 * turn into text. The slots share no mutable state, so their order does not matter.
 */
#include "daemon/DaemonError.h"
#include "daemon/DaemonProtocol.h"
#include "foundation/ErrorDescription.h"
#include "support/TableTypes.h"
#include "support/TestEnvironment.h"

#include <limits>

using namespace kindrel;
using nlohmann::json;

namespace {

// Selects the decoder and encoder pair in decodeAndEncode, so one table can hold rows for four
// record types that have no common base.
enum class Record { response, stableId, status, event };

// JSON values are compared as their compact text (keys sorted), which QTest can print.
QByteArray dumped(const json& value) {
    // The default dump has no spaces and writes object keys in sorted order, so expected texts in
    // the tables must list their keys alphabetically. It throws if a string holds invalid UTF-8.
    return QByteArray::fromStdString(value.dump());
}

// Decodes a line as the given record and writes it back as JSON, so a table can state the
// expected outcome as the canonical object (absent fields left out) or "unreadable".
QByteArray decodeAndEncode(Record record, const QByteArray& line) {
    // Stays empty when the decoder refuses the line, and that is the only way to reach the
    // "unreadable" result.
    std::optional<json> decoded;
    switch (record) {
    case Record::response:
        if (const auto value = decodeDaemonResponse(line))
            decoded = encodeDaemonResponse(*value);
        break;
    case Record::stableId:
        if (const auto value = decodeStableIdResponse(line))
            decoded = encodeStableIdResponse(*value);
        break;
    case Record::status:
        if (const auto value = decodeDaemonStatus(line))
            decoded = encodeDaemonStatus(*value);
        break;
    case Record::event:
        if (const auto value = decodeDaemonEvent(line))
            decoded = encodeDaemonEvent(*value);
        break;
    }
    // The word is not valid JSON, so it cannot be mistaken for the dump of a decoded record.
    return decoded ? dumped(*decoded) : QByteArrayLiteral("unreadable");
}

// Every status key with a value of its own type, each value distinct.
const char kFullStatus[] =
    R"({"state":"enabled","dns_active":true,"tampered":false,"manually_disabled":true,)"
    R"("captive_portal":false,"tailscale_blocking_captive":true,"profile_name":"Kids",)"
    R"("server":"dns.example","uptime_secs":18446744073709551615,"last_heartbeat":-5,)"
    R"("update_available":"2.1.0","member_type":"teen","config_code":"cfg-1",)"
    R"("transition_id":9223372036854775808,"update_channel":"beta","update_status":"downloading",)"
    R"("update_release_notes":"Fixes","last_update_check":1700000000,)"
    R"("next_update_check":9223372036854775807,"auto_install":false,"update_mandatory":true})";

} // namespace

// Qt Test keeps table cells as meta-type values, so types used as columns need to be known to the
// meta-type system.
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(std::exception_ptr)

class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    // Every raw value reads as its case and is written back the same; anything else, in any
    // other spelling or absent, reads as unknown.
    void updateLifecycleRawValues_data() {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<UpdateLifecycle>("lifecycle");
        // False marks rows whose input text is lost on reading: "paused" becomes unknown, which is
        // written back as "unknown", so comparing with the input would fail.
        QTest::addColumn<bool>("roundTrip");
        using Raw = std::optional<QString>;
        QTest::newRow("up_to_date") << Raw("up_to_date") << UpdateLifecycle::upToDate << true;
        QTest::newRow("available") << Raw("available") << UpdateLifecycle::available << true;
        QTest::newRow("downloading") << Raw("downloading") << UpdateLifecycle::downloading << true;
        QTest::newRow("ready_to_install")
            << Raw("ready_to_install") << UpdateLifecycle::readyToInstall << true;
        QTest::newRow("installing") << Raw("installing") << UpdateLifecycle::installing << true;
        QTest::newRow("failed") << Raw("failed") << UpdateLifecycle::failed << true;
        // Here the word is a raw value in its own right, so it survives the round trip, unlike the
        // rows below that merely fall back to the same case.
        QTest::newRow("unknown") << Raw("unknown") << UpdateLifecycle::unknown << true;
        QTest::newRow("absent") << Raw() << UpdateLifecycle::unknown << false;
        QTest::newRow("capitalised") << Raw("Available") << UpdateLifecycle::unknown << false;
        QTest::newRow("not a case") << Raw("paused") << UpdateLifecycle::unknown << false;
        // An engaged optional holding an empty string, as opposed to the disengaged one in the
        // "absent" row. Both must read as unknown.
        QTest::newRow("empty") << Raw(QString()) << UpdateLifecycle::unknown << false;
    }
    void updateLifecycleRawValues() {
        QFETCH(std::optional<QString>, raw);
        QFETCH(UpdateLifecycle, lifecycle);
        QFETCH(bool, roundTrip);
        QCOMPARE(updateLifecycleFromRaw(raw), lifecycle);
        if (roundTrip)
            QCOMPARE(std::optional(updateLifecycleRaw(lifecycle)), raw);
    }

    void decoding_data() {
        QTest::addColumn<Record>("record");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        // Converts the literals to QByteArray to match the column types. Streaming a bare literal
        // into a row would store a QString and clash with the columns.
        const auto row = [](const char* name, Record record, const char* line,
                            const char* expected) {
            QTest::newRow(name) << record << QByteArray(line) << QByteArray(expected);
        };
        using R = Record;

        // The input keys are deliberately out of alphabetical order while the expected ones are
        // sorted, because the comparison is on canonical text and not on the incoming spelling.
        row("response: all fields", R::response,
            R"({"result":"ok","message":"m","status":"s","transition_id":7})",
            R"({"message":"m","result":"ok","status":"s","transition_id":7})");
        row("response: empty object", R::response, "{}", "{}");
        // Null and a missing key decode to the same empty field, so nothing is left to write back.
        row("response: null is absent", R::response,
            R"({"result":null,"message":null,"status":null,"transition_id":null})", "{}");
        row("response: unknown keys ignored", R::response,
            R"({"result":"ok","extra":{"nested":[1,2]},"x":1.5})", R"({"result":"ok"})");
        // The largest unsigned 64-bit value must come through digit for digit. A detour through a
        // double would round it to 2^64.
        row("response: id 2^64-1 exact", R::response, R"({"transition_id":18446744073709551615})",
            R"({"transition_id":18446744073709551615})");
        // One more than the maximum no longer fits an integer, and the JSON library then holds it
        // as a floating-point number. It has to be refused, not rounded or wrapped to 0.
        row("response: id 2^64 overflows", R::response, R"({"transition_id":18446744073709551616})",
            "unreadable");
        row("response: negative id", R::response, R"({"transition_id":-1})", "unreadable");
        row("response: fractional id", R::response, R"({"transition_id":1.5})", "unreadable");
        // The value is whole, but the fraction makes it a floating-point number to the parser. The
        // reader goes by the number's JSON type, so 1.0 and 1e3 are refused just like 1.5.
        row("response: id with fraction zero", R::response, R"({"transition_id":1.0})",
            "unreadable");
        row("response: id in exponent form", R::response, R"({"transition_id":1e3})", "unreadable");
        row("response: id as string", R::response, R"({"transition_id":"7"})", "unreadable");
        row("response: result as number", R::response, R"({"result":1})", "unreadable");
        row("response: message as bool", R::response, R"({"result":"no","message":false})",
            "unreadable");
        row("response: array", R::response, R"([{"result":"ok"}])", "unreadable");
        row("response: string", R::response, R"("ok")", "unreadable");
        row("response: not json", R::response, "result=ok", "unreadable");
        row("response: truncated", R::response, R"({"result":"ok")", "unreadable");
        row("response: empty", R::response, "", "unreadable");
        // An ordinary literal, not a raw one, so the line holds a real tab, carriage return and
        // newline around the object.
        row("response: surrounding white space", R::response, " \t{\"result\":\"ok\"}\r\n ",
            R"({"result":"ok"})");
        row("response: escaped slash and unicode", R::response,
            R"({"message":"a\/b \u00e9 \ud83d\ude00"})",
            "{\"message\":\"a/b \xc3\xa9 \xf0\x9f\x98\x80\"}");
        // The byte ff cannot occur in UTF-8, so the line is refused as a whole and the text is not
        // repaired.
        row("response: invalid UTF-8 in string", R::response, "{\"message\":\"\xff\"}",
            "unreadable");

        row("stable id: all fields", R::stableId,
            R"({"result":"ok","stable_device_id":"ABC-1","message":"m"})",
            R"({"message":"m","result":"ok","stable_device_id":"ABC-1"})");
        row("stable id: null id", R::stableId, R"({"result":"ok","stable_device_id":null})",
            R"({"result":"ok"})");
        row("stable id: numeric id", R::stableId, R"({"result":"ok","stable_device_id":12})",
            "unreadable");

        // State is the one field a status cannot do without. The rows below show that leaving it
        // out or setting it to null makes the line unreadable, while null in other fields just
        // means absent.
        row("status: state only", R::status, R"({"state":"enabled"})", R"({"state":"enabled"})");
        row("status: unknown state kept verbatim", R::status, R"({"state":"Rebooting soon"})",
            R"({"state":"Rebooting soon"})");
        row("status: state missing", R::status, R"({"dns_active":true})", "unreadable");
        row("status: state null", R::status, R"({"state":null})", "unreadable");
        row("status: nulls are absent", R::status,
            R"({"state":"disabled","tampered":null,"auto_install":null,"last_heartbeat":null})",
            R"({"state":"disabled"})");
        // This is -2^63, the lowest signed 64-bit value, so the full negative range has to be
        // accepted.
        row("status: lowest signed time", R::status,
            R"({"state":"s","last_update_check":-9223372036854775808})",
            R"({"last_update_check":-9223372036854775808,"state":"s"})");
        // 2^63 still fits an unsigned 64-bit integer, so the parser accepts it. The reader has to
        // notice that it exceeds the signed range, or it would wrap to a negative time.
        row("status: time beyond signed 64-bit", R::status,
            R"({"state":"s","next_update_check":9223372036854775808})", "unreadable");
        row("status: fractional time", R::status, R"({"state":"s","last_heartbeat":1.25})",
            "unreadable");
        row("status: negative uptime", R::status, R"({"state":"s","uptime_secs":-3})",
            "unreadable");
        row("status: event key ignored", R::status, R"({"state":"s","event":"daemon_ready"})",
            R"({"state":"s"})");

        row("event: all fields", R::event,
            R"({"event":"update_available","detail":"2.0","transition_id":3,"mandatory":true})",
            R"({"detail":"2.0","event":"update_available","mandatory":true,"transition_id":3})");
        // No event field is required, so a status line also decodes as an event, one with no name.
        // A caller telling the two apart must look at the event name and not merely at whether
        // decoding succeeded.
        row("event: any object reads as an event record", R::event, R"({"state":"enabled"})", "{}");
        // This is 2^63 + 1, which would turn negative if the id passed through a signed integer.
        row("event: id above 2^63", R::event,
            R"({"event":"protection_enabled","transition_id":9223372036854775809})",
            R"({"event":"protection_enabled","transition_id":9223372036854775809})");
        row("event: mandatory as string", R::event, R"({"event":"e","mandatory":"true"})",
            "unreadable");
        row("event: event as number", R::event, R"({"event":1})", "unreadable");
    }
    void decoding() {
        QFETCH(Record, record);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QCOMPARE(decodeAndEncode(record, line), expected);
    }

    // A value of the wrong type under any status key makes the whole status unreadable.
    void statusWrongTypes_data() {
        QTest::addColumn<QByteArray>("line");
        // Values close to the right type are included to rule out coercion: 1 and 0 for a boolean,
        // "5" for a number. Null is left out because it means absent in the optional fields. 1e20
        // is both floating-point and beyond the signed range.
        const std::map<std::string, std::vector<json>> wrongValuesByKind{
            {"string", {1, true, json::array(), json::object()}},
            {"boolean", {"true", 1, 0}},
            {"unsigned", {-1, 2.5, "5", false}},
            {"signed", {2.5, "5", true, 1e20}},
        };
        // Pairs each key of kFullStatus with a kind from the map above. A new status field needs
        // an entry here as well as in kFullStatus. The kind must match a map key, since at()
        // throws otherwise.
        const std::vector<std::pair<const char*, const char*>> keys{
            {"state", "string"},
            {"dns_active", "boolean"},
            {"tampered", "boolean"},
            {"manually_disabled", "boolean"},
            {"captive_portal", "boolean"},
            {"tailscale_blocking_captive", "boolean"},
            {"profile_name", "string"},
            {"server", "string"},
            {"uptime_secs", "unsigned"},
            {"last_heartbeat", "signed"},
            {"update_available", "string"},
            {"member_type", "string"},
            {"config_code", "string"},
            {"transition_id", "unsigned"},
            {"update_channel", "string"},
            {"update_status", "string"},
            {"update_release_notes", "string"},
            {"last_update_check", "signed"},
            {"next_update_check", "signed"},
            {"auto_install", "boolean"},
            {"update_mandatory", "boolean"},
        };
        for (const auto& [key, kind] : keys) {
            for (const json& wrong : wrongValuesByKind.at(kind)) {
                // Starting afresh from the valid status for each row leaves exactly one wrong
                // value, so a refusal can only come from that key. A misspelt key would be added
                // as an unknown one and ignored, and the row would then fail.
                json status = json::parse(kFullStatus);
                status[key] = wrong;
                const std::string line = status.dump();
                // Builds the row name from key and value, for example uptime_secs=-1, so a failure
                // names the exact combination.
                QTest::addRow("%s=%s", key, wrong.dump().c_str())
                    << QByteArray::fromStdString(line);
            }
        }
    }
    void statusWrongTypes() {
        QFETCH(QByteArray, line);
        QVERIFY(!decodeDaemonStatus(line));
    }

    // Checks each member by name because a round trip alone is not enough: if decoder and encoder
    // both swapped two keys, the mistakes would cancel out and the text would still match.
    void fullStatusMapsEveryField() {
        const std::optional<DaemonStatus> status = decodeDaemonStatus(kFullStatus);
        // QVERIFY leaves the slot on failure, so the dereferences below are not reached with an
        // empty optional.
        QVERIFY(status);
        QCOMPARE(status->state, "enabled");
        // Booleans cannot all differ, so these five alternate between true and false, and a mix-up
        // of neighbouring fields shows.
        QCOMPARE(status->dnsActive, true);
        QCOMPARE(status->tampered, false);
        QCOMPARE(status->manuallyDisabled, true);
        QCOMPARE(status->captivePortal, false);
        QCOMPARE(status->tailscaleBlockingCaptive, true);
        QCOMPARE(status->profileName, "Kids");
        QCOMPARE(status->server, "dns.example");
        QCOMPARE(status->uptimeSecs, std::numeric_limits<std::uint64_t>::max());
        QCOMPARE(status->lastHeartbeat, -5);
        QCOMPARE(status->updateAvailable, "2.1.0");
        QCOMPARE(status->memberType, "teen");
        QCOMPARE(status->configCode, "cfg-1");
        // 2^63 is one above the signed maximum, which proves the id is kept unsigned.
        QCOMPARE(status->transitionId, std::uint64_t{1} << 63);
        QCOMPARE(status->updateChannel, "beta");
        QCOMPARE(status->updateStatus, "downloading");
        QCOMPARE(status->updateReleaseNotes, "Fixes");
        QCOMPARE(status->lastUpdateCheck, 1700000000);
        QCOMPARE(status->nextUpdateCheck, std::numeric_limits<std::int64_t>::max());
        QCOMPARE(status->autoInstall, false);
        QCOMPARE(status->updateMandatory, true);
        // Writing the record back yields every key with its value.
        QCOMPARE(dumped(encodeDaemonStatus(*status)), dumped(json::parse(kFullStatus)));
    }

    // Success depends on the result text alone, compared exactly: another case, a trailing space,
    // null or absence all count as failure.
    void responseSuccessIsExactlyOk_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failureMessage");
        // The failure message is the message field whatever the result is, so it is returned even
        // for a successful reply.
        QTest::newRow("ok") << QByteArray(R"({"result":"ok","message":"ignored"})") << true
                            << "ignored";
        // With no message in the reply, the failure text falls back to "Unknown error".
        QTest::newRow("upper case") << QByteArray(R"({"result":"OK"})") << false << "Unknown error";
        QTest::newRow("padded") << QByteArray(R"({"result":"ok "})") << false << "Unknown error";
        QTest::newRow("error with message")
            << QByteArray(R"({"result":"error","message":"Not configured"})") << false
            << "Not configured";
        QTest::newRow("result absent") << QByteArray(R"({"message":"Busy"})") << false << "Busy";
        QTest::newRow("result null")
            << QByteArray(R"({"result":null})") << false << "Unknown error";
        // A message that is present but empty is not replaced by the fallback, which applies only
        // to an absent one.
        QTest::newRow("empty message kept")
            << QByteArray(R"({"result":"error","message":""})") << false << "";
    }
    void responseSuccessIsExactlyOk() {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QString, failureMessage);
        // The read functions return the record itself and report bad input by throwing
        // JsonReadError, whereas the decode functions return an empty optional.
        const DaemonResponse response = readDaemonResponse(line);
        QCOMPARE(response.isOk(), ok);
        QCOMPARE(response.failureMessage(), failureMessage);
    }

    void readingRepliesReportsTheReadersMessage_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("messagePart");
        // The n could begin null, but the o after it cannot continue that word, so the error is at
        // byte 2, counting from 1.
        QTest::newRow("not json") << QByteArray("nope")
                                  << "not valid JSON (syntax error at byte 2)";
        // Only the start of the parenthesis is given, because the test looks for a part of the
        // message and leaves the rest open.
        QTest::newRow("empty") << QByteArray() << "not valid JSON (it ends early";
        // The message must name the offending key. Every row runs through both readers, so this
        // one relies on "message" being a string field in both records.
        QTest::newRow("wrong type") << QByteArray(R"({"message":1})") << "\"message\"";
        QTest::newRow("not an object") << QByteArray("[]") << "object";
    }
    void readingRepliesReportsTheReadersMessage() {
        QFETCH(QByteArray, line);
        QFETCH(QString, messagePart);
        // The unary plus turns each lambda into a plain function pointer. Without it the two
        // lambdas have different types and cannot share one braced list. The wrappers also discard
        // the results, whose types differ.
        for (const auto& read : {+[](const QByteArray& l) { readDaemonResponse(l); },
                                 +[](const QByteArray& l) { readStableIdResponse(l); }}) {
            try {
                read(line);
                // Reached only if the reader did not throw. Without it, accepted input would pass
                // the test unnoticed.
                QFAIL("the reply was accepted");
            } catch (const JsonReadError& error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(messagePart), error.what());
                // The current exception exists only while the handler runs, so the check sits
                // inside it. The description must be the reader's own text, unchanged.
                QCOMPARE(errorDescription(std::current_exception()),
                         QString::fromUtf8(error.what()));
            }
        }
    }

    void classifyingSubscriptionLines_data() {
        QTest::addColumn<QByteArray>("line");
        // "event" and "status" name the member that must be set. "dropped" means that neither is.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name"); // event name or state
        const auto row = [](const char* name, const char* line, const char* kind,
                            const char* value) {
            QTest::newRow(name) << QByteArray(line) << QString::fromLatin1(kind)
                                << QString::fromLatin1(value);
        };
        row("event", R"({"event":"daemon_ready"})", "event", "daemon_ready");
        // When both keys are usable the event wins, and the state in the same line is not
        // reported.
        row("event and state", R"({"event":"tamper_detected","state":"enabled"})", "event",
            "tamper_detected");
        row("status", R"({"state":"enabling","transition_id":4})", "status", "enabling");
        // Without a state the line is not a readable status, and without an event name it is no
        // event either, so nothing is left to report.
        row("status without state", R"({"dns_active":true,"profile_name":"Kids"})", "dropped", "");
        row("empty object", "{}", "dropped", "");
        // A null name counts as no name, so the line gets a second chance as a status.
        row("event null falls to status", R"({"event":null,"state":"disabled"})", "status",
            "disabled");
        // The numeric detail spoils the event as a whole, although its name is fine. The status
        // reader ignores both keys and finds a valid state, so the line still counts as a status.
        row("unreadable event falls to status", R"({"event":"x","detail":3,"state":"disabled"})",
            "status", "disabled");
        row("event name of wrong type", R"({"event":5,"state":"enabled"})", "status", "enabled");
        row("unreadable event, no state", R"({"event":"x","mandatory":"yes"})", "dropped", "");
        // The line has no event name, and the text value for tampered makes the status unreadable.
        // The valid state alone does not rescue it.
        row("unreadable status", R"({"state":"enabled","tampered":"no"})", "dropped", "");
        row("not json", "garbage", "dropped", "");
        row("array", R"([{"event":"daemon_ready"}])", "dropped", "");
        row("white space only", " \r", "dropped", "");
    }
    void classifyingSubscriptionLines() {
        QFETCH(QByteArray, line);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        const DaemonMessage message = classifyDaemonLine(line);
        // Whatever the row expects, a line must never produce both records at once.
        QVERIFY(!(message.event && message.status));
        if (kind == QLatin1String("event")) {
            QVERIFY(message.event);
            QCOMPARE(message.event->event, name);
        } else if (kind == QLatin1String("status")) {
            QVERIFY(message.status);
            QCOMPARE(message.status->state, name);
        } else {
            // Rejected lines give an empty message instead of an exception, so a bad line can be
            // skipped without a handler.
            QVERIFY(!message.event && !message.status);
        }
    }

    // The fixed lines are what the serializer would write for the same commands.
    void fixedLinesMatchTheSerializer() {
        // The comparison is byte for byte, so the constant must have its keys in sorted order, no
        // spaces, and the newline at the end. A change to the serializer's layout has to be
        // carried over to these constants.
        QCOMPARE(QByteArray(DaemonCommand::kSubscribeLine),
                 serializeCommandLine(json{{"command", "status"}, {"subscribe", true}}));
        QCOMPARE(QByteArray(DaemonCommand::kStatusLine),
                 serializeCommandLine(DaemonCommand::simple("status")));
        QCOMPARE(QByteArray(DaemonCommand::kStableIdLine),
                 serializeCommandLine(DaemonCommand::simple("get_stable_device_id")));
    }

    void commandsAreOneCompactLine() {
        // The channel contains a line break, quotes, a slash and a non-ASCII letter. Commands are
        // separated by newlines, so a raw break inside a value would split this one in two.
        const QByteArray line = serializeCommandLine(
            DaemonCommand::setUpdateChannel(QStringLiteral("be\nta \"x\" /\u00e9")));
        QVERIFY(line.endsWith('\n'));
        // Together with the check above, this proves that the only newline is the terminator and
        // the one in the value was escaped.
        QCOMPARE(line.count('\n'), 1);
        // Parsing the line again shows that escaping lost nothing. The terminator is plain white
        // space to the parser.
        QCOMPARE(
            dumped(json::parse(line.constData())),
            dumped(json{{"command", "set_update_channel"}, {"channel", "be\nta \"x\" /\u00e9"}}));

        // The command key is spelled autoInstall, while the status record uses auto_install, so
        // the two spellings are not interchangeable.
        QCOMPARE(serializeCommandLine(DaemonCommand::setAutoInstall(false)),
                 QByteArray("{\"autoInstall\":false,\"command\":\"set_auto_install\"}\n"));
        QCOMPARE(serializeCommandLine(DaemonCommand::simple("flush_dns")),
                 QByteArray("{\"command\":\"flush_dns\"}\n"));
    }

    void configureCarriesOptionalKeysOnlyWhenKnown() {
        DaemonCommand::Configure values;
        values.configCode = QStringLiteral("cfg");
        values.deviceToken = QStringLiteral("tok");
        values.server = QStringLiteral("dns.example");
        values.apiBase = QStringLiteral("https://api.example/api");
        values.profileName = QStringLiteral("Protected Device");
        // Comparing the whole object also catches surplus keys. The device id is written as 0 when
        // it was not set, whereas member type, stable id, device config code and DoH address are
        // left out entirely.
        QCOMPARE(dumped(DaemonCommand::configure(values)),
                 dumped(json{{"command", "configure"},
                             {"configCode", "cfg"},
                             {"deviceId", 0},
                             {"deviceToken", "tok"},
                             {"server", "dns.example"},
                             {"apiBase", "https://api.example/api"},
                             {"profileName", "Protected Device"}}));

        // Filling in the remaining fields of the same object must add their four keys and replace
        // the 0, leaving the earlier values as they were.
        values.deviceId = 4211;
        values.memberType = QStringLiteral("child");
        values.stableDeviceId = QStringLiteral("S-1");
        values.deviceConfigCode = QStringLiteral("dcc");
        values.deviceDohUrl = QStringLiteral("https://doh.example/q");
        const json full = DaemonCommand::configure(values);
        QCOMPARE(dumped(full), dumped(json{{"command", "configure"},
                                           {"configCode", "cfg"},
                                           {"deviceId", 4211},
                                           {"deviceToken", "tok"},
                                           {"server", "dns.example"},
                                           {"apiBase", "https://api.example/api"},
                                           {"profileName", "Protected Device"},
                                           {"memberType", "child"},
                                           {"stableDeviceId", "S-1"},
                                           {"deviceConfigCode", "dcc"},
                                           {"deviceDohUrl", "https://doh.example/q"}}));
    }

    void commandWithInvalidUtf8FailsToEncode() {
        // The byte c3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. Building the
        // JSON value does not check this; the fault surfaces only when the value is written out as
        // text.
        const json command{{"command", "set_update_channel"}, {"channel", std::string("\xc3(")}};
        try {
            serializeCommandLine(command);
            QFAIL("an invalid command was serialised");
        } catch (const DaemonError& error) {
            // The JSON library's own exception must not escape from the serializer. Callers get a
            // DaemonError with a fixed text instead.
            QCOMPARE(error.kind(), DaemonError::Kind::encodingFailed);
            QCOMPARE(error.description(), "Failed to encode command");
        }
    }

    void errorTexts_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("description");
        // Taking the error by value with its concrete type matters, because make_exception_ptr
        // stores the static type it is given. A base class parameter would slice the error and
        // lose its text.
        const auto row = [](const char* name, auto error, const char* text) {
            QTest::newRow(name) << std::make_exception_ptr(error) << QString::fromUtf8(text);
        };
        row("command failed",
            DaemonError::commandFailed(QStringLiteral("Nicht konfiguriert \u2013 x")),
            "Nicht konfiguriert \xe2\x80\x93 x");
        // The other kinds' texts are checked where the transport raises them.
        row("write failed", DaemonError::writeFailed(), "Failed to send command");
        row("json reader", JsonReadError("parse error at line 1"), "parse error at line 1");
        row("other std::exception", std::runtime_error("disk full"), "disk full");
    }
    void errorTexts() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, description);
        QCOMPARE(errorDescription(error), description);
        try {
            // Rethrowing is the way to get the concrete type back from the pointer. For a
            // DaemonError its own description must agree with the general function; the other
            // types have only the check above, so the catch-all ends the slot quietly.
            std::rethrow_exception(error);
        } catch (const DaemonError& daemonError) {
            QCOMPARE(daemonError.description(), description);
        } catch (...) {
        }
    }
};

// The class uses Q_OBJECT inside a source file, so the generated moc code has to be included after
// its definition. Without it the meta-object through which Qt Test finds the private slots would
// be undefined.
KINDREL_TEST_MAIN(ProtocolTest)
#include "test_protocol.moc"
