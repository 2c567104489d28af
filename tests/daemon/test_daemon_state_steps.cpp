// The daemon link's decisions without a socket: each row feeds one input to a pure step and
// compares the whole next state and everything the step asks the link to do.

#include "daemon/DaemonStateSteps.h"
#include "support/TestEnvironment.h"

#include <QStringList>

#include <functional>

using namespace kindrel;
using namespace kindrel::DaemonStateSteps;
using namespace std::chrono_literals;

namespace {

using Change = std::function<void(DaemonState&)>;
using Run = std::function<Step()>;

// Feeds daemon records, replies and timer events to functions that take a state by value and
// return the next state together with a list of effects. Each row stores a closure that calls one
// step, the expected state and the expected effects; check() runs the closure and compares both,
// first as text and then by value. Expected states are mostly written as busy() plus the fields
// that change, so a row also proves that the remaining fields stay put. The helpers up here turn
// values into text, where an unset value is a bare dash and a set string is quoted, so an empty
// string and no string look different.
QString text(const std::optional<QString>& value) {
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

// An unset number prints as a dash, so it differs from a zero. Serves both the fractional progress
// and the whole-number check times.
template <typename T> QString number(const std::optional<T>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

// One field a line, so that a failing comparison points at the fields that differ.
QString describe(const DaemonState& s) {
    // The fields are listed by hand. One that is missing here can still fail the == in check(),
    // but then the failure does not say which field it was, so a new field of DaemonState needs a
    // line.
    return QStringList{
        QStringLiteral("status %1").arg(s.status),
        QStringLiteral("isEnabled %1").arg(s.isEnabled),
        QStringLiteral("isConfigured %1").arg(s.isConfigured),
        QStringLiteral("isLoading %1").arg(s.isLoading),
        QStringLiteral("isTampered %1").arg(s.isTampered),
        QStringLiteral("isManuallyDisabled %1").arg(s.isManuallyDisabled),
        QStringLiteral("isCaptivePortal %1").arg(s.isCaptivePortal),
        QStringLiteral("isTailscaleBlockingCaptive %1").arg(s.isTailscaleBlockingCaptive),
        QStringLiteral("profileName %1").arg(text(s.profileName)),
        QStringLiteral("updateAvailable %1").arg(text(s.updateAvailable)),
        QStringLiteral("updateProgress %1").arg(number(s.updateProgress)),
        QStringLiteral("isUpdating %1").arg(s.isUpdating),
        QStringLiteral("isUpToDate %1").arg(s.isUpToDate),
        QStringLiteral("memberType %1").arg(text(s.memberType)),
        QStringLiteral("configCode %1").arg(text(s.configCode)),
        QStringLiteral("updateChannel %1").arg(s.updateChannel),
        QStringLiteral("updateLifecycle %1").arg(updateLifecycleRaw(s.updateLifecycle)),
        QStringLiteral("updateReleaseNotes %1").arg(text(s.updateReleaseNotes)),
        QStringLiteral("lastUpdateCheck %1").arg(number(s.lastUpdateCheck)),
        QStringLiteral("nextUpdateCheck %1").arg(number(s.nextUpdateCheck)),
        QStringLiteral("autoInstall %1").arg(s.autoInstall),
        QStringLiteral("isUpdateMandatory %1").arg(s.isUpdateMandatory),
    }
        .join(QLatin1Char('\n'));
}

// Prints only the effects that are set, so a step that asks for nothing gives an empty text. Log
// lines come first and keep their order and level.
QString describe(const Effects& e) {
    QStringList lines;
    for (const LogLine& line : e.logs)
        lines << logLevelName(line.level) + QLatin1Char(' ') + line.text;
    // Two levels of optional: no line at all means the stored member type is left alone, while
    // "memberType stored: -" means that it is to be erased.
    if (e.memberTypeWrite)
        lines << QStringLiteral("memberType stored: %1").arg(text(e.memberTypeWrite->value));
    const std::pair<bool, const char*> flags[] = {
        {e.finishesTransition, "finishes the transition"},
        {e.refreshesStatus, "refreshes the status"},
        {e.startsUpToDateReset, "starts the up-to-date reset"},
        {e.clearsCache, "clears the cache"},
        {e.postsDeviceRevoked, "posts deviceRevoked"},
    };
    for (const auto& [set, name] : flags)
        if (set)
            lines << QString::fromLatin1(name);
    return lines.join(QLatin1Char('\n'));
}

// Works on its own copy, so many rows can derive their input and their expectation from the same
// start without affecting each other.
DaemonState changed(DaemonState state, const Change& change) {
    change(state);
    return state;
}

// Protected, paired with "Kids" (a child, code CFG1), with every condition raised and an update
// on its way: the state most inputs below start from.
DaemonState busy() {
    // Many values differ on purpose from what a bare status record falls back to, such as channel
    // "beta" against "stable" and autoInstall false against true, so that a reset is visible.
    // Loading, updating, up-to-date and manually disabled are left at their defaults; rows that
    // need them switch them on.
    return changed({}, [](DaemonState& s) {
        s.status = QStringLiteral("Protected");
        s.isEnabled = s.isConfigured = true;
        s.isTampered = s.isCaptivePortal = s.isTailscaleBlockingCaptive = true;
        s.profileName = QStringLiteral("Kids");
        s.memberType = QStringLiteral("child");
        s.configCode = QStringLiteral("CFG1");
        s.updateAvailable = QStringLiteral("2.0");
        s.updateProgress = 0.5;
        s.updateLifecycle = UpdateLifecycle::downloading;
        s.updateChannel = QStringLiteral("beta");
        s.updateReleaseNotes = QStringLiteral("Notes");
        s.lastUpdateCheck = 100;
        s.nextUpdateCheck = 200;
        s.autoInstall = false;
        s.isUpdateMandatory = true;
    });
}

// The decoded result is dereferenced at once, so the text must be a record the decoder accepts.
// The same holds for eventRecord().
DaemonStatus record(const char* json) {
    return *decodeDaemonStatus(QByteArray(json));
}

DaemonEvent eventRecord(const char* json) {
    return *decodeDaemonEvent(QByteArray(json));
}

// Starts from effects with no flag and no member type write; rows that need those add them through
// with().
Effects effects(QList<LogLine> logs) {
    Effects e;
    e.logs = std::move(logs);
    return e;
}

// Changes a copy of the effects, the counterpart of changed() for states.
Effects with(Effects e, const std::function<void(Effects&)>& change) {
    change(e);
    return e;
}

LogLine info(const QString& line) {
    return {LogLevel::Info, line};
}

LogLine error(const QString& line) {
    return {LogLevel::Error, line};
}

// stored(std::nullopt) is a request to erase the stored type. To expect no write at all, a row
// leaves memberTypeWrite unset.
MemberTypeWrite stored(std::optional<QString> value) {
    return MemberTypeWrite{std::move(value)};
}

// The order run, state, effects is also the order in which each row streams its values, so the two
// have to change together.
void addColumns() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<DaemonState>("state");
    QTest::addColumn<Effects>("effects");
}

} // namespace

// Qt Test needs these types registered to use them as columns. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Run)
Q_DECLARE_METATYPE(kindrel::DaemonState)
Q_DECLARE_METATYPE(kindrel::DaemonStateSteps::Effects)

class DaemonStateStepsTest : public QObject {
    Q_OBJECT

    static void check() {
        // The closure was stored when the rows were built, but the step itself runs only in this
        // function, once for each row.
        QFETCH(Run, run);
        QFETCH(DaemonState, state);
        QFETCH(Effects, effects);
        const Step step = run();
        // Text comes first because QCOMPARE leaves the function at the first difference and prints
        // both sides. The == checks after it catch what the text hides, such as progress values
        // that agree in the six significant digits printed.
        QCOMPARE(describe(step.state), describe(state));
        QCOMPARE(describe(step.effects), describe(effects));
        QVERIFY(step.state == state);
        QVERIFY(step.effects == effects);
    }

private slots:
    // A status record describes the whole daemon, so optional fields it lacks are reset instead of
    // kept. The last argument of status() says whether the app holds a pairing.
    void statusRecords_data() {
        addColumns();
        const DaemonState start = busy();
        // What a record with "state" alone leaves of the busy state: everything it does not
        // carry falls back to its default.
        const auto bare = [&](const Change& change) {
            // The row's own change runs last, so it can override any of the resets. What is not
            // reset here, such as isEnabled, isConfigured and the text, keeps its value from
            // busy(). Capturing by reference works because bare() is called while this function is
            // running; the Run closures outlive it and therefore capture by value.
            return changed(start, [&](DaemonState& s) {
                s.isTampered = s.isCaptivePortal = s.isTailscaleBlockingCaptive = false;
                s.profileName = s.memberType = s.configCode = s.updateAvailable = std::nullopt;
                s.updateReleaseNotes = std::nullopt;
                s.updateProgress = std::nullopt;
                s.lastUpdateCheck = s.nextUpdateCheck = std::nullopt;
                s.updateChannel = QStringLiteral("stable");
                s.updateLifecycle = UpdateLifecycle::unknown;
                s.autoInstall = true;
                s.isUpdateMandatory = false;
                change(s);
            });
        };
        // A record with state "disabled" does not set isManuallyDisabled, which has a field of its
        // own. The member type disappears from the state, but no write is asked for, so the stored
        // one stays.
        QTest::newRow("disabled, only the state") << Run([=] {
            return status(start, record(R"({"state":"disabled"})"), false);
        }) << bare([](DaemonState& s) {
            s.isEnabled = false;
            s.status = QStringLiteral("Disabled");
        }) << Effects{};
        // Busy starts enabled, and isEnabled is still true while the daemon is disabling. The next
        // row starts from false, which shows that a state in between keeps the flag instead of
        // setting it.
        QTest::newRow("disabling keeps isEnabled, shows loading") << Run([=] {
            return status(start, record(R"({"state":"disabling"})"), false);
        }) << bare([](DaemonState& s) {
            s.status = QStringLiteral("Disabling...");
            s.isLoading = true;
        }) << Effects{};
        QTest::newRow("switching server keeps isEnabled off") << Run([=] {
            return status(changed(start, [](DaemonState& s) { s.isEnabled = false; }),
                          record(R"({"state":"switching_server"})"), false);
        }) << bare([](DaemonState& s) {
            s.isEnabled = false;
            s.status = QStringLiteral("Switching server...");
            s.isLoading = true;
        }) << Effects{};
        // Both variants lose isEnabled and isConfigured. The pairing held by the app changes only
        // the text: "Reconnecting..." with one, "Not paired" without.
        for (const bool paired : {true, false}) {
            QTest::addRow("unconfigured, app %s", paired ? "paired" : "not paired") << Run([=] {
                return status(start, record(R"({"state":"unconfigured"})"), paired);
            }) << bare([=](DaemonState& s) {
                s.isEnabled = s.isConfigured = false;
                s.status =
                    paired ? QStringLiteral("Reconnecting...") : QStringLiteral("Not paired");
            }) << Effects{};
        }
        // A state the client does not know counts as not enabled and ends loading, while
        // isConfigured stays true.
        QTest::newRow("unknown state shown verbatim, loading ends") << Run([=] {
            return status(changed(start, [](DaemonState& s) { s.isLoading = true; }),
                          record(R"({"state":"maintenance_mode"})"), false);
        }) << bare([](DaemonState& s) {
            s.isEnabled = false;
            s.status = QStringLiteral("maintenance_mode");
        }) << Effects{};
        // Starts from an empty state, so the values that differ from the defaults have to come
        // from the record. A negative check time is taken over as it is, and a member type in the
        // record also asks for it to be stored.
        QTest::newRow("every field, member type stored") << Run([=] {
            return status(DaemonState{}, record(R"({"state":"enabled","tampered":true,
                                 "manually_disabled":true,"captive_portal":true,
                                 "tailscale_blocking_captive":true,"profile_name":"Kids",
                                 "member_type":"teen","config_code":"CFG2",
                                 "update_available":"2.1","update_channel":"beta",
                                 "update_status":"installing","update_release_notes":"Fixes",
                                 "last_update_check":-5,"next_update_check":9,
                                 "auto_install":false,"update_mandatory":true})"),
                          false);
        }) << changed({}, [](DaemonState& s) {
            s.status = QStringLiteral("Protected");
            s.isEnabled = s.isConfigured = s.isManuallyDisabled = true;
            s.isTampered = s.isCaptivePortal = s.isTailscaleBlockingCaptive = true;
            s.profileName = QStringLiteral("Kids");
            s.memberType = QStringLiteral("teen");
            s.configCode = QStringLiteral("CFG2");
            s.updateAvailable = QStringLiteral("2.1");
            s.updateChannel = QStringLiteral("beta");
            s.updateLifecycle = UpdateLifecycle::installing;
            s.isUpdating = true;
            s.updateReleaseNotes = QStringLiteral("Fixes");
            s.lastUpdateCheck = -5;
            s.nextUpdateCheck = 9;
            s.autoInstall = false;
            s.isUpdateMandatory = true;
        }) << with({}, [](Effects& e) { e.memberTypeWrite = stored(QStringLiteral("teen")); });
        // The same "installing" as in the row above, but without update_available: the lifecycle
        // follows the record while isUpdating goes from true to false.
        QTest::newRow("installing without a version") << Run([=] {
            return status(changed(start, [](DaemonState& s) { s.isUpdating = true; }),
                          record(R"({"state":"enabled","update_status":"installing"})"), false);
        }) << bare([](DaemonState& s) { s.updateLifecycle = UpdateLifecycle::installing; })
                                                      << Effects{};
    }
    void statusRecords() { check(); }

    void events_data() {
        addColumns();
        const DaemonState start = busy();
        // The context holds, in this order, the active transition id, whether the app is paired
        // and the config code the app holds. The default one has no active transition.
        const EventContext noTransition;
        const EventContext transition7{7, false, std::nullopt};
        // An event of unknown name is no error, even with a detail and the largest 64-bit id.
        // There is no log line among the effects either, since the general event line comes from
        // dispatchLine().
        QTest::newRow("unknown event changes nothing") << Run([=] {
            return DaemonStateSteps::event(
                start,
                eventRecord(
                    R"({"event":"future","detail":"x","transition_id":18446744073709551615})"),
                noTransition);
        }) << start << Effects{};
        // Announces the start of a transition: text and loading change, isEnabled does not, and
        // active transition 7 is not finished.
        QTest::newRow("protection enabling") << Run([=] {
            return DaemonStateSteps::event(start, eventRecord(R"({"event":"protection_enabling"})"),
                                           transition7);
        }) << changed(start, [](DaemonState& s) {
            s.isLoading = true;
            s.status = QStringLiteral("Enabling...");
        }) << Effects{};
        // Id 6 against the active 7: the state stays as it was, down to the last field, and the
        // log line is the only effect.
        QTest::newRow("stale completion") << Run([=] {
            return DaemonStateSteps::event(
                start, eventRecord(R"({"event":"protection_disabled","transition_id":6})"),
                transition7);
        }) << start << effects({info("Ignoring stale protection_disabled (tid 6, active 7)")});
        // The ids match, so the transition finishes. Unlike a status record with "disabled", this
        // event also sets isManuallyDisabled and clears the three conditions.
        QTest::newRow("disabled completes, clears the conditions") << Run([=] {
            return DaemonStateSteps::event(
                changed(start, [](DaemonState& s) { s.isLoading = true; }),
                eventRecord(R"({"event":"protection_disabled","transition_id":7})"), transition7);
        }) << changed(start, [](DaemonState& s) {
            s.isEnabled = false;
            s.isManuallyDisabled = true;
            s.isTampered = s.isCaptivePortal = s.isTailscaleBlockingCaptive = false;
            s.status = QStringLiteral("Disabled");
        }) << with(Effects{}, [](Effects& e) { e.finishesTransition = true; });
        // Without an id there is nothing to compare with 7, so the event counts. Enabling undoes
        // the manual disable and ends loading but leaves the conditions raised, which is why the
        // result is exactly the start.
        QTest::newRow("enabled without id completes any transition") << Run([=] {
            return DaemonStateSteps::event(changed(start,
                                                   [](DaemonState& s) {
                                                       s.isEnabled = false;
                                                       s.isManuallyDisabled = s.isLoading = true;
                                                   }),
                                           eventRecord(R"({"event":"protection_enabled"})"),
                                           transition7);
        }) << start << with(Effects{}, [](Effects& e) { e.finishesTransition = true; });
        // The error ends loading but leaves isEnabled and the text alone, because the event does
        // not tell the real state. The status refresh is there to find it out.
        QTest::newRow("protection error asks for the status")
            << Run([=] {
                   return DaemonStateSteps::event(
                       changed(start, [](DaemonState& s) { s.isLoading = true; }),
                       eventRecord(R"({"event":"protection_error","detail":"DNS down"})"),
                       transition7);
               })
            << start
            << with(effects({error("Protection operation failed: DNS down")}),
                    [](Effects& e) { e.finishesTransition = e.refreshesStatus = true; });
        // One event clears two flags: with the portal gone, the Tailscale condition that depended
        // on it goes as well.
        QTest::newRow("tailscale resolved by the portal") << Run([=] {
            return DaemonStateSteps::event(
                start, eventRecord(R"({"event":"captive_portal_resolved"})"), noTransition);
        }) << changed(start, [](DaemonState& s) {
            s.isCaptivePortal = s.isTailscaleBlockingCaptive = false;
        }) << Effects{};
        // An event without a detail means that there is no member type any more. Here the stored
        // type is erased too, unlike with a status record that merely lacks the field.
        QTest::newRow("member type gone") << Run([=] {
            return DaemonStateSteps::event(start, eventRecord(R"({"event":"member_type_changed"})"),
                                           noTransition);
        }) << changed(start, [](DaemonState& s) {
            s.memberType.reset();
        }) << with(effects({info("Member type changed to: unknown")}), [](Effects& e) {
            e.memberTypeWrite = stored(std::nullopt);
        });
        // The pending version, its progress and the mandatory flag go, while release notes and
        // check times stay. isUpToDate is meant for a short display; upToDateDisplayEnded() is the
        // step that takes it back.
        QTest::newRow("up to date, reset later") << Run([=] {
            return DaemonStateSteps::event(start, eventRecord(R"({"event":"update_up_to_date"})"),
                                           noTransition);
        }) << changed(start, [](DaemonState& s) {
            s.isUpToDate = true;
            s.updateLifecycle = UpdateLifecycle::upToDate;
            s.isUpdateMandatory = false;
            s.updateAvailable = std::nullopt;
            s.updateProgress = std::nullopt;
        }) << with(Effects{}, [](Effects& e) { e.startsUpToDateReset = true; });
        // "42%" is not a number, so the progress of 0.5 stays instead of being reset. The
        // lifecycle was downloading already, hence no difference at all.
        QTest::newRow("unreadable progress kept") << Run([=] {
            return DaemonStateSteps::event(
                start, eventRecord(R"({"event":"update_downloading","detail":"42%"})"),
                noTransition);
        }) << start << Effects{};
        // Progress and isUpdating end, but the version 2.0 stays available. A missing detail is
        // logged as "unknown".
        QTest::newRow("update failed") << Run([=] {
            return DaemonStateSteps::event(
                changed(start, [](DaemonState& s) { s.isUpdating = true; }),
                eventRecord(R"({"event":"update_failed"})"), noTransition);
        }) << changed(start, [](DaemonState& s) {
            s.updateLifecycle = UpdateLifecycle::failed;
            s.updateProgress = std::nullopt;
        }) << effects({error("Update failed: unknown")});

        // The revocation, judged against the pairing the app holds.
        const auto revoked = [=](DaemonState state, bool paired, std::optional<QString> code) {
            // The state carries the config code known from the daemon, the context the one the app
            // holds. Both are captured by value because the step runs long after this call has
            // returned.
            return Run([=] {
                return DaemonStateSteps::event(state, eventRecord(R"({"event":"device_revoked"})"),
                                               {std::nullopt, paired, code});
            });
        };
        // An accepted revocation removes what belongs to the pairing: profile, member type, code
        // and the configured and enabled flags. Conditions and update fields stay as they were.
        const DaemonState forgotten = changed(start, [](DaemonState& s) {
            s.isEnabled = s.isConfigured = false;
            s.profileName = s.memberType = s.configCode = std::nullopt;
            s.status = QStringLiteral("Device revoked");
        });
        // Besides erasing the stored member type, the step asks for deviceRevoked to be posted. It
        // does not ask for the cache to be cleared, as credentialsCleared() does.
        const Effects accepted = with(Effects{}, [](Effects& e) {
            e.memberTypeWrite = stored(std::nullopt);
            e.postsDeviceRevoked = true;
        });
        // Clears the flag alone and keeps code CFG1, so the rows can tell whether the flag or the
        // code decides.
        const DaemonState unconfigured =
            changed(start, [](DaemonState& s) { s.isConfigured = false; });
        // The pairing is judged before the code: with neither side paired the event is ignored
        // although both codes are CFG1.
        QTest::newRow("revoked, neither configured nor paired")
            << revoked(unconfigured, false, QStringLiteral("CFG1")) << unconfigured
            << effects({info("Ignoring device_revoked (not paired)")});
        // The device is configured, but the state's CFG1 differs from the app's CFG2, so the
        // revocation belongs to an earlier pairing and must not undo the current one.
        QTest::newRow("revoked, older code")
            << revoked(start, false, QStringLiteral("CFG2")) << start
            << effects({info("Ignoring device_revoked from old config CFG1 (current: CFG2)")});
        // Being configured is enough here: the app's paired flag is false, and the equal codes let
        // the revocation through.
        QTest::newRow("revoked, same code")
            << revoked(start, false, QStringLiteral("CFG1")) << forgotten << accepted;
        // The reverse case: the app is paired while the state is not configured. The app gives no
        // code, so there is no mismatch to object to and the event is accepted.
        QTest::newRow("revoked, paired before the daemon spoke")
            << revoked(unconfigured, true, std::nullopt) << forgotten << accepted;
    }
    void events() { check(); }

    // A missing detail or id is logged as "none". The second row uses 2^64 - 1, which would come
    // out as -1 if the id were printed as a signed number.
    void everyEventIsLoggedFirst_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("name only") << QByteArray(R"({"event":"daemon_ready"})")
                                   << "Event: daemon_ready detail: none tid: none";
        QTest::newRow("detail and the largest id")
            << QByteArray(R"({"event":"future","detail":"x","transition_id":18446744073709551615})")
            << "Event: future detail: x tid: 18446744073709551615";
    }
    void everyEventIsLoggedFirst() {
        QFETCH(QByteArray, record);
        const LogLine line = dispatchLine(*decodeDaemonEvent(record));
        QTEST(line.text, "line");
        QVERIFY(line.level == LogLevel::Info);
    }

    void connectionAndTransitions_data() {
        addColumns();
        const DaemonState start = busy();
        // Busy with loading on. Rows that start from this and expect start show that the step ends
        // loading; rows that expect loading show that it goes on.
        const DaemonState loading = changed(start, [](DaemonState& s) { s.isLoading = true; });
        // Subscribing changes the text and nothing else. What the daemon is really doing has to
        // come from a later record.
        QTest::newRow("subscribed")
            << Run([=] { return subscribed(start); })
            << changed(start, [](DaemonState& s) { s.status = QStringLiteral("Connected"); })
            << effects({info("Connected to daemon")});
        QTest::newRow("no daemon")
            << Run([=] { return subscriptionFailed(start); })
            << changed(start,
                       [](DaemonState& s) { s.status = QStringLiteral("Daemon not running"); })
            << Effects{};
        // Ends loading and the transition and clears the conditions, which cannot be known without
        // a link. isEnabled, profile and update fields keep their last known values.
        QTest::newRow("disconnected during a transition") << Run([=] {
            return disconnected(loading);
        }) << changed(start, [](DaemonState& s) {
            s.isTampered = s.isCaptivePortal = s.isTailscaleBlockingCaptive = false;
            s.status = QStringLiteral("Disconnected");
        }) << with({}, [](Effects& e) { e.finishesTransition = true; });
        // Clears the conditions like a disconnect, but loading goes on and the transition is not
        // finished, since a failed query says nothing about the outcome of a command.
        QTest::newRow("status query failed") << Run([=] {
            return statusQueryFailed(loading, QStringLiteral("Failed to read response"));
        }) << changed(loading, [](DaemonState& s) {
            s.isTampered = s.isCaptivePortal = s.isTailscaleBlockingCaptive = false;
            s.status = QStringLiteral("Daemon unavailable");
        }) << effects({error("Status query failed: Failed to read response")});
        QTest::newRow("transition requested")
            << Run([=] { return transitionRequested(start, QStringLiteral("Disabling...")); })
            << changed(loading, [](DaemonState& s) { s.status = QStringLiteral("Disabling..."); })
            << Effects{};
        // The arguments after the state are the text the request set and the text to return to.
        // The current text still equals the first, so "Protected" comes back.
        QTest::newRow("refused: the text before comes back") << Run([=] {
            return transitionRefused(
                changed(loading, [](DaemonState& s) { s.status = QStringLiteral("Disabling..."); }),
                QStringLiteral("Disabling..."), QStringLiteral("Protected"));
        }) << start << Effects{};
        // The text has become "Disabled" in the meantime and no longer matches "Disabling...", so
        // it stays. Loading ends in both cases.
        QTest::newRow("refused: a newer text stays") << Run([=] {
            return transitionRefused(
                changed(loading, [](DaemonState& s) { s.status = QStringLiteral("Disabled"); }),
                QStringLiteral("Disabling..."), QStringLiteral("Protected"));
        }) << changed(start, [](DaemonState& s) { s.status = QStringLiteral("Disabled"); })
                                                     << Effects{};
        // Stops loading without touching the text, finishes the transition and asks for the
        // status, because the outcome is unknown. The 45s in the log line is fixed text.
        QTest::newRow("safety time-out")
            << Run([=] { return safetyTimedOut(loading); }) << start
            << with(effects({error("Safety timeout: no completion event received in 45s")}),
                    [](Effects& e) { e.finishesTransition = e.refreshesStatus = true; });
    }
    void connectionAndTransitions() { check(); }

    void commandOutcomes_data() {
        addColumns();
        const DaemonState start = busy();
        // Configuring sets the flag, the profile and the member type. Text and isEnabled stay at
        // their defaults, as nothing is known yet about protection.
        QTest::newRow("configured with a member type") << Run([] {
            return configured({}, QStringLiteral("Mia"), QStringLiteral("teen"));
        }) << changed({}, [](DaemonState& s) {
            s.isConfigured = true;
            s.profileName = QStringLiteral("Mia");
            s.memberType = QStringLiteral("teen");
        }) << with({}, [](Effects& e) { e.memberTypeWrite = stored(QStringLiteral("teen")); });
        // The old "child" leaves the state, but without a write the stored type remains. The
        // config code CFG1 is not touched either.
        QTest::newRow("configured without one leaves the stored type") << Run([=] {
            return configured(start, QStringLiteral("Mia"), std::nullopt);
        }) << changed(start, [](DaemonState& s) {
            s.profileName = QStringLiteral("Mia");
            s.memberType.reset();
        }) << Effects{};
        // The state is rebuilt from its defaults, so the flags switched on here and the update
        // details vanish. Only loading and the channel are carried over; the text becomes "Not
        // paired".
        QTest::newRow("credentials cleared; channel and loading stay") << Run([=] {
            return credentialsCleared(changed(start, [](DaemonState& s) {
                s.isLoading = s.isUpToDate = s.isUpdating = s.isManuallyDisabled = true;
            }));
        }) << changed({}, [](DaemonState& s) {
            s.status = QStringLiteral("Not paired");
            s.isLoading = true;
            s.updateChannel = QStringLiteral("beta");
        }) << with({}, [](Effects& e) {
            e.memberTypeWrite = stored(std::nullopt);
            e.clearsCache = true;
        });
        // Takes back isUpToDate alone; the lifecycle and the other update fields stay.
        QTest::newRow("up-to-date display ended") << Run([=] {
            return upToDateDisplayEnded(
                changed(start, [](DaemonState& s) { s.isUpToDate = true; }));
        }) << start << Effects{};
    }
    void commandOutcomes() { check(); }

    // The next wait is twice the current one, at most 30 s: 12 gives 24, while 24 would give 48
    // and is cut to 30. Starting at 3 the waits are 3, 6, 12, 24, 30 and then 30 again.
    void reconnectWaitsDoubleUpToHalfAMinute_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("next");
        QTest::newRow("first") << 3 << 6;
        QTest::newRow("doubled") << 12 << 24;
        QTest::newRow("capped") << 24 << 30;
        QTest::newRow("at the cap") << 30 << 30;
    }
    void reconnectWaitsDoubleUpToHalfAMinute() {
        QFETCH(int, current);
        // The count is cast to int because QTEST needs the value to have the same type as the
        // column.
        QTEST(int(nextReconnectDelay(std::chrono::seconds(current)).count()), "next");
    }
};

KINDREL_TEST_MAIN(DaemonStateStepsTest)
#include "test_daemon_state_steps.moc"
