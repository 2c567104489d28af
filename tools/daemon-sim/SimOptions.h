#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kindrel::sim {

// An update the simulated vendor server offers; "check_update" finds it.
struct OfferedUpdate {
    QString version;
    bool mandatory = false;
    QString releaseNotes;
};

// Everything the simulator is told on its command line.
struct SimOptions {
    QString socketPath;
    QString logPath;     // empty: received lines are not recorded
    QString controlPath; // empty: no control channel

    // Initial state of the simulated daemon.
    QString state = QStringLiteral("unconfigured");
    QString configCode;
    QString profileName;
    QString memberType;
    QString server;
    QString updateChannel = QStringLiteral("stable");
    bool autoInstall = true;
    std::optional<OfferedUpdate> update;

    QString stableId = QStringLiteral("5A1D0C3E-7B41-4F2A-9C88-00000000D00D");
    QString stableIdError; // non-empty: "get_stable_device_id" fails with this message

    std::uint64_t firstTransitionId = 1;
    std::chrono::milliseconds transitionDelay{300};
};

struct ParsedSimOptions {
    std::optional<SimOptions> options;
    QString error; // set when options is empty
};

ParsedSimOptions parseSimOptions(const QStringList& arguments);

} // namespace kindrel::sim
