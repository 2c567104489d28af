#pragma once

#include "daemon/DaemonState.h"

#include <QElapsedTimer>

#include <optional>

namespace kindrel {

// The daemon's configured flag and configuration code kept in the preferences, so that a
// restart within the hour shows "Checking protection..." before the daemon has spoken.
class DaemonStateCache {
public:
    // The cached configured flag when the cache is at most an hour old and was written for the
    // configuration code the credential store holds now; logs what it restores.
    static std::optional<bool> restore();

    // Mirrors an applied status. The configured flag and the code are written when they change,
    // the timestamp with them and otherwise once a minute, so a restart's one-hour window is off
    // by at most a minute (refreshTimestamp at quit).
    void save(const DaemonState& state);
    // At quit: writes the timestamp now, so the restore window counts from the end of the run,
    // but only while the cache mirrors the daemon (the subscription is open, or a status was
    // saved within the refresh period); a cache of a daemon not heard from keeps its true age.
    void refreshTimestamp(bool isConnected) const;
    static void clear();

private:
    // Started by every save; invalid until the first.
    QElapsedTimer m_sinceSaved;
};

} // namespace kindrel
