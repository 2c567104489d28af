/*
 * Keeps the unlock in the preferences alone, with no copy in the object, so isUnlocked() reads the
 * stored value at each call.
 */
#include "ui/settings/BetaChannelUnlock.h"

#include "foundation/Log.h"
#include "platform/Preferences.h"

namespace kindrel {

BetaChannelUnlock& BetaChannelUnlock::shared() {
    static auto* instance = new BetaChannelUnlock; // lives as long as the process
    return *instance;
}

bool BetaChannelUnlock::isUnlocked() const {
    return Preferences::value(PreferenceKeys::betaChannelUnlocked);
}

void BetaChannelUnlock::toggle() {
    const bool unlocked = !isUnlocked();
    Preferences::set(PreferenceKeys::betaChannelUnlocked, unlocked);
    log::settingsView.info(
        QStringLiteral("Beta channel %1")
            .arg(unlocked ? QStringLiteral("unlocked") : QStringLiteral("locked")));
    // Comes after the preference is written, so a listener that asks isUnlocked() in response gets
    // the new value.
    m_changes.markChanged();
}

} // namespace kindrel
