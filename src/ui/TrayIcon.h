#pragma once

#include "ui/MenuBarIcon.h"

#include <QObject>
#include <QPoint>

class QMenu;
class QSystemTrayIcon;

namespace kindrel {

class DesktopColorScheme;
class RenderScheduler;

// The icon in the system tray. A click asks for the menu window; the context menu offers
// the same plus settings and quit, because some tray hosts ignore a plain click. Its image and
// tooltip follow the daemon and the pairing, rendered once per burst of their changes; the
// glyph's shade follows the desktop switching between light and dark.
//
// Nothing of Qt's tray exists until show(): Qt decides at its first tray icon whether the desktop
// hosts icons over D-Bus, so the app shows the icon only once a host is known to be there.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Hands the icon to the tray host only when it differs from the one shown (or the panel's
    // darkness changed). The panel is taken to be dark when the desktop asks for a dark
    // appearance, else when the application palette is dark.
    void setIcon(const MenuBarIcon& icon);
    const MenuBarIcon& icon() const { return m_icon; }
    // "Kindrel — " and the menu window's status line.
    QString toolTip() const { return m_toolTip; }
    // Creates the tray icon on the first call and shows it.
    void show();
    bool isShown() const { return m_tray != nullptr; }

signals:
    // anchor: the icon's centre when the tray host reports it, else the cursor position.
    void menuWindowRequested(QPoint anchor);
    void settingsRequested();
    void quitRequested();

private:
    void render();
    bool isDarkPanel() const;
    QPoint anchor() const;
    void sendIcon();

    MenuBarIcon m_icon;
    QString m_toolTip;
    bool m_sentForDarkPanel = false;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_contextMenu;
    DesktopColorScheme* m_colorScheme;
    RenderScheduler* m_renders;
};

} // namespace kindrel
