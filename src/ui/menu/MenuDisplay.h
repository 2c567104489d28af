#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace kindrel {

// What the menu window shows, derived from the services' observable state. Pure functions:
// the view gathers the inputs and renders the results.

// Whether switching protection off, re-pairing and quitting ask first: the daemon's member
// type, else the stored one; unknown everywhere asks nothing. Owners, parents and adults
// (in any letter case) are not restricted; every other type is.
bool isRestrictedMember(const std::optional<QString>& daemonMemberType,
                        const std::optional<QString>& storedMemberType);

struct StatusInputs {
    bool isPaired = false;
    bool isEnabled = false;
    bool isConfigured = false;
    bool isTampered = false;
    bool isCaptivePortal = false;
};

// The header's status line: "Not paired", or "Protected", "Disabled" or "Connected" followed by
// " (tamper detected)" and " (captive portal)" when they apply.
QString statusText(const StatusInputs& inputs);

struct ProfileInputs {
    bool isPaired = false;
    std::optional<QString> memberFirstName;
    std::optional<QString> familyName;
    std::optional<QString> daemonProfileName;
    std::optional<QString> pairingProfileName;
};

// The header's profile line: "First · Family Family", the first name alone, or the profile
// name the daemon or the pairing knows; absent when not paired or nothing is known.
std::optional<QString> profileLine(const ProfileInputs& inputs);

// The update banner's text for version `version`.
QString updateBannerText(const QString& version, bool isReadyToInstall, bool isMandatory);

// The download percentage shown beside the progress bar: the progress times 100 without its
// fraction, followed by "%". Absent when the progress is not a finite number or its percentage
// does not fit a 64-bit integer; the bar then shows without a text.
std::optional<QString> percentageText(double progress);

// The update banner's content, the first case that applies: an update installing, one
// downloading, one offered (its button installs only an update ready to install), or nothing.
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

} // namespace kindrel
