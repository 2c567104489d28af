#pragma once

#include <QString>

namespace kindrel {

// Starts the app at login: an XDG autostart entry in $XDG_CONFIG_HOME/autostart/, named like the
// app's desktop entry (as desktop settings name the entries they add), so the user's desktop
// settings and the app look after the same file.
class LoginItem {
public:
    enum class Result {
        created,       // no entry yet (or a file that is none): one was made from the app's
                       // desktop entry
        execUpdated,   // the entry ran another binary: only its Exec now names this one
        unchanged,     // the entry already starts this binary
        keptDisabled,  // the user turned the entry off: it is left alone
        removedByUser, // the entry is gone since the last registration: the user's choice,
                       // noticed now for the first time
        keptRemoved,   // the entry the user removed stays removed (noticed before)
        failed,        // the entry could not be read or written
    };

    // Makes sure the app starts at login with the given executable, without ever turning on an
    // entry the user turned off or bringing back one the user removed: the first registration
    // is remembered in the preferences, and from then on a missing entry stays missing. Reports
    // nothing itself: the caller decides what a result means.
    static Result registerApplication(const QString& executablePath);
    static QString entryPath();
};

} // namespace kindrel
