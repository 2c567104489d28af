/*
 * Keeps in the preferences whether the daemon was configured, with the configuration code this
 * belonged to and a time. restore() returns the flag while the time is recent enough and the code
 * still equals the one in the credential store. save() writes the entries and starts m_sinceSaved,
 * without which refreshTimestamp() does nothing.
 */
#include "daemon/DaemonStateCache.h"

#include "credentials/CredentialStore.h"
#include "daemon/DaemonClientTiming.h"
#include "foundation/Log.h"
#include "platform/Preferences.h"

#include <QDateTime>

#include <cmath>

namespace kindrel {

using namespace DaemonClientTiming;

namespace {

// Wall-clock time, because it is compared with a time stored by an earlier run.
double secondsSince1970() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

std::optional<bool> DaemonStateCache::restore() {
    using namespace PreferenceKeys;
    // A stored time that is no finite number ("nan", "inf") restores nothing.
    const double timestamp = Preferences::value(cachedDaemonTimestamp);
    // Counted in whole seconds: a cache written 3600 s ago is still within the hour, however
    // far into that second the start comes.
    const double age = std::floor(secondsSince1970() - timestamp);
    // A time of 0 counts as none stored. "inf" would give an age of minus infinity and pass the
    // age test, hence isfinite().
    if (timestamp == 0 || !std::isfinite(timestamp) ||
        !(age <= static_cast<double>(kCachedStateMaxAge.count())))
        return std::nullopt;
    const auto cached = Preferences::stored(cachedDaemonConfigCode);
    if (!cached)
        return std::nullopt;
    const auto current = CredentialStore::shared().load(CredentialKey::configCode);
    // The flag holds for one configuration, so a changed or missing code drops it.
    if (!current || *current != *cached)
        return std::nullopt;
    const bool isConfigured = Preferences::value(cachedDaemonIsConfigured);
    log::daemonClient.info(
        QStringLiteral("Restored cached state: isConfigured=%1")
            .arg(isConfigured ? QStringLiteral("true") : QStringLiteral("false")));
    return isConfigured;
}

void DaemonStateCache::save(const DaemonState& state) {
    using namespace PreferenceKeys;
    m_sinceSaved.start();
    const QString code = state.configCode.value_or(QString());
    // Must come before the set() calls below, after which nothing would differ. A missing entry
    // counts as a change.
    const bool isChanged = Preferences::stored(cachedDaemonIsConfigured) != state.isConfigured ||
                           Preferences::stored(cachedDaemonConfigCode) != code;
    const double now = secondsSince1970();
    // With a refresh interval of 60 s, an unchanged state saved 20 s after the stored time leaves
    // that time alone; at 60 s it is rewritten.
    const double age = now - Preferences::value(cachedDaemonTimestamp);
    Preferences::set(cachedDaemonIsConfigured, state.isConfigured);
    Preferences::set(cachedDaemonConfigCode, code);
    // Written also when the stored time is no number or lies ahead.
    if (isChanged || !(age >= 0 && age < static_cast<double>(kCacheTimestampRefresh.count())))
        Preferences::set(cachedDaemonTimestamp, now);
}

void DaemonStateCache::refreshTimestamp(bool isConnected) const {
    if (!m_sinceSaved.isValid())
        return;
    // Once disconnected, the time is renewed only shortly after the last save, so an old state
    // does not keep looking recent.
    const bool isCurrent =
        isConnected ||
        !m_sinceSaved.hasExpired(std::chrono::milliseconds(kCacheTimestampRefresh).count());
    if (isCurrent && Preferences::contains(PreferenceKeys::cachedDaemonConfigCode))
        Preferences::set(PreferenceKeys::cachedDaemonTimestamp, secondsSince1970());
}

void DaemonStateCache::clear() {
    using namespace PreferenceKeys;
    // Named so that it lives through all three removals.
    const Preferences::Batch batch;
    Preferences::remove(cachedDaemonIsConfigured);
    Preferences::remove(cachedDaemonConfigCode);
    Preferences::remove(cachedDaemonTimestamp);
}

} // namespace kindrel
