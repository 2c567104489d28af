#pragma once

#include "daemon/DaemonProtocol.h"

#include <QString>

#include <optional>

namespace kindrel {

// The texts and visibility rules of the settings window's update controls, derived from the
// daemon's published update state.

// The orange line under the install mode while a critical update is on its way; absent when
// the update is not mandatory or nothing is under way.
std::optional<QString> criticalUpdateText(bool isUpdateMandatory, UpdateLifecycle lifecycle);

// The release notes to show: only for an update that is available or ready to install, and
// only when there are notes.
std::optional<QString> shownReleaseNotes(UpdateLifecycle lifecycle,
                                         const std::optional<QString>& releaseNotes);

// The update-channel picker is shown once the user has unlocked it, or whenever the daemon
// is on the beta channel (so a beta install can always get back to stable).
bool isUpdateChannelSectionVisible(bool betaChannelUnlocked, const QString& updateChannel);

// The question asked before switching to the pending channel.
QString channelSwitchQuestion(const QString& pendingChannel);

namespace UpdateChannel {
inline const QString stable = QStringLiteral("stable");
inline const QString beta = QStringLiteral("beta");
} // namespace UpdateChannel

} // namespace kindrel
