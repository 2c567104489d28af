/*
 * Finds this machine's identifier by trying sources in order of preference: the credentials file,
 * the daemon, the daemon once more after a pause, and finally a new random UUID. Each source is
 * asked only when the one before it gave nothing, and a daemon failure counts as giving nothing.
 */
#include "credentials/StableDeviceId.h"

#include "credentials/CredentialStore.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"

#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <optional>

namespace kindrel {

namespace {

// The daemon's answer, or nullopt for any failure (no connection, a refusal, no identifier).
QCoro::Task<std::optional<QString>> ask(const StableDeviceIdQuery& daemon) {
    // The call itself is inside the try, so a query that throws before it returns a task is also
    // turned into nullopt. The reference stays valid because resolveStableDeviceId holds the
    // function by value while it awaits this.
    try {
        co_return co_await daemon();
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

QString generateStableDeviceId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QCoro::Task<QString> resolveStableDeviceId(StableDeviceIdQuery askDaemon) {
    if (std::optional<QString> stored =
            CredentialStore::shared().load(CredentialKey::stableDeviceId)) {
        log::pairing.info(QStringLiteral("Resolved stable device ID from GUI file storage"));
        co_return *stored;
    }

    if (std::optional<QString> answer = co_await ask(askDaemon)) {
        log::pairing.info(QStringLiteral("Resolved stable device ID from daemon IPC"));
        co_return *answer;
    }
    log::pairing.info(QStringLiteral("Daemon IPC failed for stable device ID, retrying in 500ms"));
    co_await QCoro::sleepFor(scaled(kStableDeviceIdRetryDelay));

    if (std::optional<QString> answer = co_await ask(askDaemon)) {
        log::pairing.info(QStringLiteral("Resolved stable device ID from daemon IPC (retry)"));
        co_return *answer;
    }

    // Since nothing is stored here, another call that also gets this far yields a different
    // identifier until the caller has saved one.
    const QString generated = generateStableDeviceId();
    log::pairing.fault(
        QStringLiteral("Generated new stable device ID \u2014 all persistence layers empty"));
    co_return generated;
}

} // namespace kindrel
