#pragma once

#include "daemon/DaemonProtocol.h"
#include "ui/kit/ThemeNames.h"

#include <QString>

#include <optional>
#include <variant>

namespace kindrel {

// What the windows say about the daemon's update, derived from its published update state:
// the menu window's banner, the About tab's status line and the settings window's update
// controls.

// A text and the colour it is drawn in.
struct ColoredText {
    QString text;
    ThemeColor color = ThemeColor::primary;

    bool operator==(const ColoredText&) const = default;
};

// A symbol's name and the colour it is drawn in.
struct ColoredSymbol {
    QString name;
    ThemeColor color = ThemeColor::primary;

    bool operator==(const ColoredSymbol&) const = default;
};

// An update being installed: "Critical update installing..." in orange when it is mandatory,
// else "Updating..." in the secondary colour.
ColoredText installingUpdateText(bool isMandatory);

// The symbol before an offered update: a warning triangle in orange when it is mandatory, else a
// download arrow in the accent colour.
ColoredSymbol offeredUpdateSymbol(bool isMandatory);

// The menu window's update banner.

// The banner's text for version `version`.
QString updateBannerText(const QString& version, bool isReadyToInstall, bool isMandatory);

// The download percentage shown beside the progress bar: the progress times 100 without its
// fraction, followed by "%". Absent when the progress is not a finite number or its percentage
// does not fit a 64-bit integer; the bar then shows without a text.
std::optional<QString> percentageText(double progress);

// The banner's content, the first case that applies: an update installing, one downloading, one
// offered (its button installs only an update ready to install), or nothing.
struct UpdateInstalling {
    bool isMandatory = false;
    bool operator==(const UpdateInstalling&) const = default;
};
struct UpdateDownloading {
    double progress = 0;
    bool operator==(const UpdateDownloading&) const = default;
};
struct UpdateOffered {
    QString version;
    bool isReadyToInstall = false;
    bool isMandatory = false;
    bool operator==(const UpdateOffered&) const = default;
};
struct NoUpdateContent {
    bool operator==(const NoUpdateContent&) const = default;
};
using UpdateBannerContent =
    std::variant<UpdateInstalling, UpdateDownloading, UpdateOffered, NoUpdateContent>;

struct UpdateInputs {
    std::optional<QString> updateAvailable;
    std::optional<double> updateProgress;
    bool isUpdating = false;
    bool isReadyToInstall = false;
    bool isMandatory = false;
};

// Whether the banner shows at all: an update is known or one is installing.
bool isUpdateBannerShown(const UpdateInputs& inputs);
UpdateBannerContent updateBannerContent(const UpdateInputs& inputs);

// The About tab's update status line.

// What the About tab knows of the daemon's update.
struct AboutUpdateFacts {
    bool isUpdating = false;
    bool isUpdateMandatory = false;
    std::optional<QString> updateAvailable; // the offered version
    UpdateLifecycle lifecycle = UpdateLifecycle::unknown;
    bool isUpToDate = false;
};

// A spinner or a symbol before a text, or nothing.
struct UpdateStatusLine {
    enum class Lead { none, progress, symbol };
    Lead lead = Lead::none; // none: the line is not shown
    QString symbol;
    ThemeColor symbolColor = ThemeColor::primary;
    QString text;
    ThemeColor textColor = ThemeColor::primary;

    bool operator==(const UpdateStatusLine&) const = default;
};

// The first that applies: installing, an offered version, up to date, nothing.
UpdateStatusLine aboutUpdateStatusLine(const AboutUpdateFacts& facts);

// The settings window's Updates and Update Channel sections.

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
