#pragma once

#include "daemon/DaemonProtocol.h"
#include "ui/Theme.h"

#include <QString>

#include <optional>

namespace kindrel {

// What the About tab knows of the daemon's update.
struct AboutUpdateFacts {
    bool isUpdating = false;
    bool isUpdateMandatory = false;
    std::optional<QString> updateAvailable; // the offered version
    UpdateLifecycle lifecycle = UpdateLifecycle::unknown;
    bool isUpToDate = false;
};

// The About tab's update status line: a spinner or a symbol before a text, or nothing.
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

// The one-line rights notice under the links.
QString rightsNotice(int year);

} // namespace kindrel
