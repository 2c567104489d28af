#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kindrel::sim {

// A device registered at start-up, as if it had already paired with the demo family.
struct PreregisteredDevice {
    std::int64_t id = 0;
    std::string token;
};

// The simulator's command line.
struct SimOptions {
    quint16 port = 0;                         // --port, 0 = any free port
    QString certificatePath;                  // --cert (with --key: serve HTTPS)
    QString keyPath;                          // --key
    QString logPath;                          // --log, empty = no file
    bool seedDemoFamily = false;              // --demo-family (implied by --device)
    std::string demoCode;                     // the demo family's pairing code, drawn once
    std::vector<PreregisteredDevice> devices; // --device ID:TOKEN, repeatable
    int heartbeatInterval = 60;               // --heartbeat-interval SECONDS

    bool usesTls() const { return !certificatePath.isEmpty(); }

    // Parses the arguments (the program name first). Returns the options or the message
    // to print before exiting; --help prints the usage and exits.
    static std::variant<SimOptions, QString> parse(const QStringList& arguments);
};

} // namespace kindrel::sim
