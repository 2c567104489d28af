#pragma once

#include "foundation/AppConfig.h"

#include <QUrl>

#include <optional>

namespace kindrel {

// The page a web link of the settings window opens: its setting parsed once, on first use,
// and kept for the life of the process. Nothing when the setting is not an absolute https URL;
// that is logged once (SettingsView) and the link is shown disabled.
std::optional<QUrl> webLinkTarget(WebLink link);

// Opens the link's page in the user's default browser; does nothing for a disabled link.
void openWebLink(WebLink link);

} // namespace kindrel
