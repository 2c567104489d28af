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

    // Hands the icon to the tray host only when it differs from the one shown (or the panel's
    // darkness changed): the app calls this on every change of the services it reads.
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
    void sendIcon();

    MenuBarIcon m_icon;
    bool m_sentForDarkPanel = false;
    QSystemTrayIcon* m_tray;
    QMenu* m_contextMenu;
};

} // namespace kindrel
