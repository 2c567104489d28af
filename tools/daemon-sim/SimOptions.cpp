/*
 * Turns the command line into a SimOptions value or a message for the user. Parsing goes from
 * syntax to help to the individual values and returns at the first problem. Options with a
 * built-in default are overwritten only when they were given; the others are simply read and stay
 * empty when absent. The result is filled in as the last action, so a caller can tell success by
 * whether options holds a value.
 */
#include "SimOptions.h"

#include <QCommandLineParser>

namespace kindrel::sim {

namespace {

const QStringList kInitialStates{QStringLiteral("unconfigured"), QStringLiteral("enabled"),
                                 QStringLiteral("disabled")};

// Matches exactly, so "True" and "1" give no value. The empty optional keeps a bad text apart from
// a valid false.
std::optional<bool> parseBool(const QString& text) {
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

ParsedSimOptions parseSimOptions(const QStringList& arguments) {
    // Builds an option that takes an argument; "update-mandatory" is a plain flag and is therefore
    // constructed directly.
    const auto value = [](const char* name, const char* description) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                                  QStringLiteral("value"));
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated Kindrel filtering daemon for demos and tests."));
    parser.addHelpOption();
    parser.addOptions({
        value("socket", "Unix socket the daemon listens on (required)."),
        value("log", "File receiving every line read from clients, one per line."),
        value("control", "Unix socket for scripted control requests."),
        value("state", "Initial state: unconfigured (default), enabled or disabled."),
        value("config-code", "Configuration code of the initial pairing."),
        value("profile-name", "Profile name of the initial pairing."),
        value("member-type", "Member type of the initial pairing."),
        value("server", "Filtering DNS server reported in the status."),
        value("update-channel", "Initial update channel (default stable)."),
        value("auto-install", "Initial auto-install setting: true (default) or false."),
        value("update-version", "Version of an update the daemon offers."),
        QCommandLineOption(QStringLiteral("update-mandatory"),
                           QStringLiteral("The offered update is mandatory.")),
        value("release-notes", "Release notes of the offered update."),
        value("stable-id", "Answer to get_stable_device_id."),
        value("stable-id-error", "Make get_stable_device_id fail with this message."),
        value("first-transition-id", "First transition id, any unsigned 64-bit value (default 1)."),
        value("transition-delay-ms", "Delay between the steps of a transition (default 300)."),
    });

    ParsedSimOptions parsed;
    // parse reports problems through its return value, whereas process would print them and end
    // the program. The caller thus decides how to exit.
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // parse does not act on --help by itself. The help text travels in error, so options stays
    // empty and the simulator does not start.
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.error = parser.helpText();
        return parsed;
    }
    // An option that was not given reads as an empty string, so text alone cannot tell it from one
    // given with an empty value; isSet can.
    const auto text = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
    const auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };

    SimOptions options;
    options.socketPath = text("socket");
    if (options.socketPath.isEmpty()) {
        parsed.error = QStringLiteral("--socket is required");
        return parsed;
    }
    options.logPath = text("log");
    options.controlPath = text("control");
    if (isSet("state"))
        options.state = text("state");
    // Runs for the default as well, which is in the list. An explicitly empty --state is refused.
    if (!kInitialStates.contains(options.state)) {
        parsed.error = QStringLiteral("--state must be unconfigured, enabled or disabled");
        return parsed;
    }
    options.configCode = text("config-code");
    options.profileName = text("profile-name");
    options.memberType = text("member-type");
    options.server = text("server");
    if (isSet("update-channel"))
        options.updateChannel = text("update-channel");
    if (isSet("auto-install")) {
        const auto autoInstall = parseBool(text("auto-install"));
        // Tests whether a value was parsed, not what it is: "false" passes here and is stored
        // below.
        if (!autoInstall) {
            parsed.error = QStringLiteral("--auto-install must be true or false");
            return parsed;
        }
        options.autoInstall = *autoInstall;
    }
    // The version decides whether there is an offer. Without it, --update-mandatory and
    // --release-notes have no effect.
    if (isSet("update-version"))
        options.update =
            OfferedUpdate{text("update-version"), isSet("update-mandatory"), text("release-notes")};
    if (isSet("stable-id"))
        options.stableId = text("stable-id");
    options.stableIdError = text("stable-id-error");
    if (isSet("first-transition-id")) {
        bool ok = false;
        options.firstTransitionId = text("first-transition-id").toULongLong(&ok);
        // ok is false for text that is not a number and for values out of range:
        // 18446744073709551615 is accepted, 18446744073709551616 is not.
        if (!ok) {
            parsed.error =
                QStringLiteral("--first-transition-id must be an unsigned 64-bit integer");
            return parsed;
        }
    }
    if (isSet("transition-delay-ms")) {
        bool ok = false;
        const int delay = text("transition-delay-ms").toInt(&ok);
        // "-5" parses as an integer and needs the second test, while "1.5" already fails the
        // first. Zero is allowed and makes the steps due without a wait.
        if (!ok || delay < 0) {
            parsed.error = QStringLiteral("--transition-delay-ms must be a non-negative integer");
            return parsed;
        }
        options.transitionDelay = std::chrono::milliseconds(delay);
    }
    // The only place that sets options; the returns above leave it empty and set error instead.
    parsed.options = options;
    return parsed;
}

} // namespace kindrel::sim
