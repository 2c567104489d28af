/*
 * Joins a DaemonClient and a scripted daemon on the configured socket and lets a test wait until
 * the client has caught up. Construction resets process-wide state, connectClient() brings up
 * whatever is not there yet, and push() ends in settle(), which looks for a numbered marker event
 * in the captured log. Waits keep the event loop running and give false after kWaitMs.
 */
#include "support/DaemonClientHarness.h"

#include "credentials/CredentialStore.h"
#include "flows/ServiceCoordinator.h"
#include "foundation/AppConfig.h"
#include "foundation/TimeScale.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QTest>

namespace kindrel::test {

DaemonClientHarness::DaemonClientHarness()
    : daemon(AppConfig::current().daemonSocket) {
    // The stores are reset before the shared PairingService reads them, or it would load the
    // previous case's pairing.
    resetStores();
    PairingService::shared().readStoredPairing();
    setTimeScaleForTesting(1.0);
}

DaemonClientHarness::~DaemonClientHarness() {
    // The client goes first, so it is no longer there to react when the daemon stops.
    client.reset();
    daemon.stop();
    setTimeScaleForTesting(0);
}

DaemonClient& DaemonClientHarness::makeClient() {
    // Destroys the old client before the new one is built; assignment alone would have both alive
    // for a moment. References from earlier calls end here.
    client.reset();
    client = std::make_unique<DaemonClient>();
    ServiceCoordinator::install(*client);
    return *client;
}

bool DaemonClientHarness::connectClient() {
    if (!client)
        makeClient();
    if (!daemon.isListening() && !daemon.listen())
        return false;
    // Comparing with the earlier count keeps an old subscription from satisfying the wait: after
    // one, the second is awaited.
    const int subscribedBefore = daemon.subscribeCount();
    client->connect();
    return QTest::qWaitFor(
        [&] {
            return client->connection().isConnected() && daemon.subscribeCount() > subscribedBefore;
        },
        kWaitMs);
}

bool DaemonClientHarness::push(const QList<nlohmann::json>& records) {
    for (const nlohmann::json& record : records)
        daemon.push(QByteArray::fromStdString(record.dump()));
    return settle();
}

// Lines are handled in order, so once an event pushed last has been logged, everything before
// it has been applied.
bool DaemonClientHarness::settle() {
    // A new number each time keeps an earlier barrier's log line from matching.
    const QString marker = QString::number(++m_barriers);
    daemon.push(QByteArray::fromStdString(
        nlohmann::json{{"event", "barrier"}, {"detail", marker.toStdString()}}.dump()));
    const QString line = info(QStringLiteral("Event: barrier detail: %1 tid: none").arg(marker));
    return QTest::qWaitFor([&] { return log.contains(line); }, kWaitMs);
}

bool DaemonClientHarness::awaitCommands(int count) {
    return QTest::qWaitFor([&] { return daemon.commands().size() >= count; }, kWaitMs);
}

QString DaemonClientHarness::info(const QString& message) {
    return QStringLiteral("info DaemonClient: ") + message;
}

QString DaemonClientHarness::error(const QString& message) {
    return QStringLiteral("error DaemonClient: ") + message;
}

void storePairing(const QString& configCode, const QString& deviceToken, qint64 deviceId) {
    CredentialStore::shared().save(configCode, CredentialKey::configCode);
    CredentialStore::shared().save(deviceToken, CredentialKey::deviceToken);
    Preferences::setInteger(QStringLiteral("deviceId"), deviceId);
    PairingService::shared().readStoredPairing();
}

} // namespace kindrel::test
