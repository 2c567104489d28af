#pragma once

#include "ui/MenuBarIcon.h"

#include <QObject>
#include <QPoint>

class QMenu;
class QSystemTrayIcon;

namespace kindrel {

// The icon in the system tray. A click asks for the menu window; the context menu offers
// the same plus settings and quit, because some tray hosts ignore a plain click.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setIcon(const MenuBarIcon& icon);
    const MenuBarIcon& icon() const { return m_icon; }
    void show();

signals:
    // anchor: the icon's centre when the tray host reports it, else the cursor position.
    void menuWindowRequested(QPoint anchor);
    void settingsRequested();
    void quitRequested();

private:
    QPoint anchor() const;

    MenuBarIcon m_icon;
    QSystemTrayIcon* m_tray;
    QMenu* m_contextMenu;
};

} // namespace kindrel
