#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kindrel::test {

class PrivateBus;

// One entry of a menu exported over com.canonical.dbusmenu, as GetLayout returns it.
struct DBusMenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuEntry> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    // The entry labelled so (mnemonic underscores ignored), searched depth first.
    std::optional<DBusMenuEntry> find(const QString& label) const;
};

// A desktop's tray, the way KDE Plasma, GNOME's AppIndicator extension and the others host
// icons: the org.kde.StatusNotifierWatcher on the session bus with a host registered at it.
// It records the items that register and reads them as a panel would: their properties, the
// signals they send, their exported menu; and clicks them (Activate, ContextMenu, menu Event).
//
// Everything happens on a connection of its own to a private bus; destroying the host closes
// that connection, so the watcher vanishes from the bus as when a panel exits.
class StatusNotifierHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    // connectionName must be new for every host on the bus. Without hostRegistered only the
    // watcher is there until registerHost(), as while a panel is still starting.
    StatusNotifierHost(PrivateBus& bus, const QString& connectionName, bool hostRegistered = true);
    ~StatusNotifierHost() override;

    // Whether the watcher's name and object are on the bus.
    bool isServing() const { return m_isServing; }

    // The items registered so far, as "service" + "path".
    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return m_isHostRegistered; }
    // The host registers at the watcher, which announces it.
    void registerHost();
    int protocolVersion() const { return 0; }

    // Reading the most recently registered item. Empty or invalid values when there is none
    // or it does not answer.
    QVariantMap itemProperties() const;
    QVariant itemProperty(const QString& name) const;
    // The largest image of IconPixmap.
    QImage iconPixmap() const;
    // The tooltip's title (ToolTip is (icon name, icon pixmaps, title, text)).
    QString toolTipTitle() const;
    // The signals of the item seen so far, by name (NewIcon, NewToolTip ...).
    int signalCount(const QString& name) const { return m_signalCounts.value(name); }

    // Calls a method of the item with two int arguments (Activate, ContextMenu,
    // SecondaryActivate); the error text, empty on success.
    QString clickItem(const QString& method, int x, int y) const;

    // The item's menu as GetLayout returns it from the root.
    std::optional<DBusMenuEntry> menuLayout() const;
    // Sends a "clicked" Event for the menu entry; the error text, empty on success.
    QString clickMenuEntry(int id) const;

public slots:
    // The org.kde.StatusNotifierWatcher methods.
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private slots:
    void onItemSignal(const QDBusMessage& message);

private:
    QString itemService() const;
    QString itemPath() const;
    QString menuPath() const;

    QDBusConnection m_connection;
    QString m_connectionName;
    bool m_isServing = false;
    bool m_isHostRegistered;
    QStringList m_items;
    QMap<QString, int> m_signalCounts;
};

} // namespace kindrel::test
