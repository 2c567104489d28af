#pragma once

#include <QString>
#include <QStringList>

namespace kindrel {

// What one invocation of the program asks for.
struct CommandLine {
    enum class Mode { run, help, version, status, show };
    Mode mode = Mode::run;
    QString window; // for show: "menu", "settings" or "pairing"
    QString error;  // set when the arguments are not understood

    static CommandLine parse(const QStringList& arguments);
    static QStringList windowNames();
};

// The --help text: usage, every setting with its current value, and the store paths.
QString helpText();
QString versionText();

} // namespace kindrel
