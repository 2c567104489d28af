/*
 * Takes the settings window's pictures: the general tab unpaired and paired, diagnostics behind a
 * captive portal, and the about tab with an update ready. For each, shoot() resets the state, runs
 * the shot's preparation and only then builds the window, so the window starts from the prepared
 * state. The last two shots share the heartbeat service, which one starts and the other stops, so
 * their order matters.
 */
#include "Shots.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/AppHeartbeatService.h"
#include "ui/settings/SettingsWindow.h"

#include <QTabWidget>

namespace kindrel::screenshots {

namespace {

// The values serve as tab indexes (0, 1 and 2), so they must follow the order of the tabs in
// SettingsWindow.
enum Tab { general, diagnostics, about };

// A fresh settings window for each state, on the tab the picture shows.
void shoot(Shots& shots, const QString& name, Tab tab, const std::function<bool()>& prepare) {
    // A failed reset skips the preparation, and either failure reports the name without opening a
    // window.
    if (!shots.resetState() || !prepare()) {
        shots.fail(name);
        return;
    }
    SettingsWindow window;
    window.tabs()->setCurrentIndex(tab);
    window.show();
    shots.save(&window, name);
}

bool pairAndProtect(Shots& shots) {
    Preferences::set(PreferenceKeys::pairedDeviceName, QStringLiteral("Mia's laptop"));
    Preferences::set(PreferenceKeys::pairedProfileName, QStringLiteral("Mia"));
    Preferences::set(PreferenceKeys::memberFamilyName, QStringLiteral("Lindgren"));
    shots.storePairing(QStringLiteral("child"));
    return shots.daemon().setFields({{"state", "enabled"},
                                     {"config_code", "mia7f3c2"},
                                     {"profile_name", "Mia"},
                                     {"member_type", "child"}}) &&
           shots.waitFor([] {
               // Both are needed: the daemon client reports protection while the pairing service
               // reports the stored pairing, and one can be ready before the other.
               return DaemonClient::shared().state().isEnabled &&
                      PairingService::shared().isPaired();
           });
}

} // namespace

void shootSettingsWindow(Shots& shots) {
    shoot(shots, QStringLiteral("settings-general-not-paired"), general, [&] {
        return shots.daemon().setFields({{"state", "disabled"}});
    });

    shoot(shots, QStringLiteral("settings-general-paired"), general,
          [&] { return pairAndProtect(shots); });

    shoot(shots, QStringLiteral("settings-diagnostics-captive-portal"), diagnostics, [&] {
        if (!pairAndProtect(shots) || !shots.daemon().controlOk({{"request", "captive_portal"}}))
            return false;
        // Started only after the daemon has accepted the captive portal request. The wait that
        // follows watches the daemon client's state, not this service.
        AppHeartbeatService::shared().start();
        return shots.waitFor([] { return DaemonClient::shared().state().isCaptivePortal; });
    });

    shoot(shots, QStringLiteral("settings-about-update-ready"), about, [&] {
        // The service is shared and was started for the previous picture, so it would otherwise
        // keep running during this one.
        AppHeartbeatService::shared().stop();
        return pairAndProtect(shots) &&
               shots.daemon().setFields(
                   {{"update_available", "2.1.0"}, {"update_status", "ready_to_install"}}) &&
               shots.waitFor([] {
                   // Waits for the client to catch up, since setFields() succeeding says nothing
                   // about what the window would show yet.
                   return DaemonClient::shared().state().updateLifecycle ==
                          UpdateLifecycle::readyToInstall;
               });
    });
}

} // namespace kindrel::screenshots
