#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

namespace kindrel {

// The tray image: "MenuBarIcon" while the computer is paired and protected, otherwise
// "MenuBarIconOff".
struct MenuBarIcon {
    bool isConnected = false;

    bool operator==(const MenuBarIcon&) const = default;

    QString imageName() const;
    // The icon theme name of the same glyph, installed as a symbolic icon:
    // "<application identifier>-MenuBarIcon-symbolic" and the like.
    QString symbolicIconName() const;
    // The artwork is monochrome; a dark panel gets the light glyph and vice versa. The icon
    // carries the symbolic name for hosts that draw (and tint) icons by name, and is marked as
    // a mask so platforms that tint tray icons may do so.
    QIcon icon(bool darkPanel) const;
};

// Resource path of a tray image for a panel of the given darkness.
QString menuBarImagePath(const QString& imageName, bool darkPanel);

// Whether the desktop's colour scheme is dark, judged from the palette's window colour.
bool isDarkColorScheme(const QPalette& palette);

} // namespace kindrel
