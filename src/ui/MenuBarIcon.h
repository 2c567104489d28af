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
    // The icon carries the symbolic name for hosts that draw (and tint) icons by name. Its
    // pixels, for hosts that show them as given, are the glyph in the shade that suits a panel
    // of that darkness (as far as the desktop tells), outlined in the opposite shade, so that
    // it stays legible on a panel of any colour.
    QIcon icon(bool darkPanel) const;
};

// Resource path of a tray glyph's monochrome artwork.
QString menuBarImagePath(const QString& imageName);

// Whether the desktop's colour scheme is dark, judged from the palette's window colour.
bool isDarkColorScheme(const QPalette& palette);

} // namespace kindrel
