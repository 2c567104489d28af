#pragma once

#include <QString>

namespace kindrel {

// The status line the menu window shows under its title ("Protected", "Not paired" ...), from
// the daemon's and the pairing's current state. The tray icon's tooltip says the same.
QString currentStatusText();

} // namespace kindrel
