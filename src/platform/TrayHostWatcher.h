#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

struct xcb_connection_t;

namespace kindrel {

// Finds out whether the desktop has a system tray to host an icon, and keeps looking until it
// does. Two kinds of host count:
// - a StatusNotifierItem host: the org.kde.StatusNotifierWatcher name on the session bus with
//   IsStatusNotifierHostRegistered true (KDE Plasma, GNOME's AppIndicator extension, Budgie,
//   Cinnamon, Waybar ...), noticed from the bus's own signals;
// - on X11, an XEmbed tray: an owner of the _NET_SYSTEM_TRAY_S<screen> selection, checked
//   again on every interval.
// Qt decides once, when its tray is first touched, whether the D-Bus tray exists and never asks
// again; so nothing of QSystemTrayIcon may be touched before this watcher has seen a host.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    explicit TrayHostWatcher(const QDBusConnection& sessionBus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    // Starts watching; hostFound() follows once a host is seen (at once if one is there).
    void start();
    bool isHostFound() const { return m_isHostFound; }

signals:
    // Once, when the first host is seen.
    void hostFound();

private slots:
    void onStatusNotifierHostRegistered();

private:
    void askWatcher();
    void checkXEmbedTray();
    void found(const QString& how);

    QDBusConnection m_bus;
    xcb_connection_t* m_x11 = nullptr;
    quint32 m_trayAtom = 0;
    QTimer m_xembedChecks;
    bool m_isHostFound = false;
};

} // namespace kindrel
