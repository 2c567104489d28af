// The settings window's update controls on their own: the Updates section with a critical
// update ready, the same section with a check that failed, and the Update Channel section
// asking before a switch to beta.
#include "Shots.h"

#include "daemon/DaemonClient.h"
#include "platform/Preferences.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/settings/UpdateChannelSection.h"
#include "ui/settings/UpdatesSection.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kindrel::screenshots {

namespace {

// The General tab's content width: the 450-point tab less its padding.
constexpr int kSectionWidth = 410;
constexpr int kPadding = 20;

std::int64_t minutesFromNow(std::int64_t minutes) {
    return QDateTime::currentSecsSinceEpoch() + minutes * 60;
}

// The daemon's update state as a status record would bring it.
void showDaemonState(const DaemonStatus& status) {
    DaemonClient::shared().applyStatus(status);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the views render it
}

DaemonStatus configuredDaemon() {
    DaemonStatus status;
    status.state = QStringLiteral("enabled");
    status.configCode = QStringLiteral("mia7f3c2");
    status.updateChannel = QStringLiteral("stable");
    status.updateStatus = QStringLiteral("up_to_date");
    status.lastUpdateCheck = minutesFromNow(-5);
    status.nextUpdateCheck = minutesFromNow(6 * 60 - 5);
    status.autoInstall = true;
    return status;
}

// A section as the General tab holds it: full width, padded, on the window's background.
template <typename Section> std::unique_ptr<QWidget> host(Section*& section) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    section = new Section(window.get());
    layout->addWidget(section);
    // Rendered as the settings window renders it: on every change of the daemon client.
    auto* renders = new RenderScheduler(window.get(), [section] { section->render(); });
    renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
    section->render();
    window->setFixedWidth(kSectionWidth + 2 * kPadding);
    window->show();
    window->adjustSize();
    return window;
}

} // namespace

void shootUpdatesSections(Shots& shots) {
    DaemonStatus ready = configuredDaemon();
    ready.autoInstall = false;
    ready.updateMandatory = true;
    ready.updateStatus = QStringLiteral("ready_to_install");
    ready.updateAvailable = QStringLiteral("2.2.0");
    ready.updateReleaseNotes = QStringLiteral(
        "Blocked pages explain which rule applied. Protection resumes faster after sleep.");
    showDaemonState(ready);
    UpdatesSection* updates = nullptr;
    auto window = host(updates);
    shots.save(window.get(), QStringLiteral("settings-updates-critical-ready"));

    // A check the daemon cannot answer: the red message beside the busy button, during the
    // pause before the status is asked for.
    showDaemonState(configuredDaemon());
    auto* check = updates->findChild<QPushButton*>(QStringLiteral("checkForUpdatesButton"));
    auto* failure = updates->findChild<QLabel*>(QStringLiteral("checkErrorMessage"));
    shots.daemon().controlOk({{"request", "refuse"}, {"message", "Update server unreachable"}});
    check->click();
    if (!shots.waitFor([&] { return failure->isVisible(); }))
        shots.fail(QStringLiteral("settings-updates-check-failed"));
    shots.save(window.get(), QStringLiteral("settings-updates-check-failed"));
    if (!shots.waitFor([&] { return check->isEnabled(); }))
        shots.fail(QStringLiteral("the check for updates did not end"));

    Preferences::set(PreferenceKeys::betaChannelUnlocked, true);
    showDaemonState(configuredDaemon());
    UpdateChannelSection* channels = nullptr;
    window = host(channels);
    channels->findChild<QRadioButton*>(QStringLiteral("betaChannelOption"))->click();
    shots.save(window.get(), QStringLiteral("settings-update-channel-confirm-beta"));
    Preferences::remove(PreferenceKeys::betaChannelUnlocked);
}

} // namespace kindrel::screenshots
