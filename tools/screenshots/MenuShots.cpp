/*
 * Takes the tray menu's pictures: not paired, a child's disable confirmation, an update
 * downloading and a critical update ready. Each shot opens its own window, brings the app and the
 * daemon into the wanted state, waits where needed until the shared DaemonClient shows it, and
 * saves the picture. The preparations are chains that stop at the first step returning false; that
 * picture is then reported as failed and the next shot still runs.
 */
#include "Shots.h"

#include "daemon/DaemonClient.h"
#include "platform/Preferences.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/menu/MenuBarView.h"
#include "ui/menu/MenuWindow.h"

#include <QTest>

namespace kindrel::screenshots {

namespace {

// A fresh menu window for each state, as the user opens it from the tray.
void shoot(Shots& shots, const QString& name, const std::function<bool(MenuWindow&)>& prepare) {
    // The window is open before prepare runs, because a preparation may need to find and click its
    // controls.
    MenuWindow window;
    window.popUpNear(QPoint(800, 30));
    if (!prepare(window)) {
        shots.fail(name);
        return;
    }
    shots.save(&window, name);
}

// Expects resetState() to have run. Setting the fields changes only the daemon's side, so success
// also requires the client to report protection as enabled.
bool protectPairedComputer(Shots& shots, const QString& memberType) {
    Preferences::set(PreferenceKeys::memberFirstName, QStringLiteral("Mia"));
    Preferences::set(PreferenceKeys::memberFamilyName, QStringLiteral("Lindgren"));
    shots.storePairing(memberType);
    return shots.daemon().setFields({{"state", "enabled"},
                                     {"config_code", "mia7f3c2"},
                                     {"profile_name", "Mia"},
                                     {"member_type", memberType.toStdString()}}) &&
           shots.waitFor([] { return DaemonClient::shared().state().isEnabled; });
}

} // namespace

void shootMenuWindow(Shots& shots) {
    shoot(shots, QStringLiteral("menu-not-paired"), [&](MenuWindow&) {
        return shots.resetState() && shots.daemon().setFields({{"state", "disabled"}});
    });

    shoot(shots, QStringLiteral("menu-child-disable-confirmation"), [&](MenuWindow& window) {
        if (!shots.resetState() || !protectPairedComputer(shots, QStringLiteral("child")))
            return false;
        auto* protection = window.findChild<ToggleSwitch*>(QStringLiteral("protectionSwitch"));
        // The switch has to show protection as on before the click, or the click would not be a
        // request to turn it off.
        if (!protection || !shots.waitFor([&] { return protection->isChecked(); }))
            return false;
        QTest::mouseClick(protection, Qt::LeftButton);
        return shots.waitFor([&] { return window.view()->showsDisableConfirmation(); });
    });

    // The wait is for updateProgress to hold a value, which the two fields do not mention, so an
    // event with the detail 0.42 is injected as well. The wait accepts whatever value arrives.
    shoot(shots, QStringLiteral("menu-update-downloading"), [&](MenuWindow&) {
        return shots.resetState() && protectPairedComputer(shots, QStringLiteral("parent")) &&
               shots.daemon().setFields(
                   {{"update_available", "2.1.0"}, {"update_status", "downloading"}}) &&
               shots.daemon().inject({{"event", "update_downloading"}, {"detail", "0.42"}}) &&
               shots.waitFor(
                   [] { return DaemonClient::shared().state().updateProgress.has_value(); });
    });

    shoot(shots, QStringLiteral("menu-critical-update-ready"), [&](MenuWindow&) {
        return shots.resetState() && protectPairedComputer(shots, QStringLiteral("parent")) &&
               shots.daemon().setFields({{"update_available", "2.1.0"},
                                         {"update_status", "ready_to_install"},
                                         {"update_mandatory", true}}) &&
               shots.waitFor([] {
                   // Only the lifecycle is waited for; the mandatory flag is set in the same call
                   // and is not checked separately.
                   return DaemonClient::shared().state().updateLifecycle ==
                          UpdateLifecycle::readyToInstall;
               });
    });
}

} // namespace kindrel::screenshots
