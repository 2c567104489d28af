#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kindrel::test {

class PrivateBus;

// An object on the accessibility bus: the application's bus name and the object's path.
struct Accessible {
    QString service;
    QString path;

    bool isNull() const { return service.isEmpty(); }
    bool operator==(const Accessible&) const = default;
};

// The AT-SPI states a test asks about (AtspiStateType in at-spi2-core's atspi-constants.h).
enum class AccessibleState {
    active = 1,
    busy = 3,
    checked = 4,
    editable = 7,
    enabled = 8,
    focusable = 11,
    focused = 12,
    sensitive = 24,
    showing = 25,
    visible = 30,
    checkable = 41,
};

// A state change an application announced (org.a11y.atspi.Event.Object StateChanged).
struct StateChange {
    Accessible source;
    QString state; // "showing", "checked", "focused" ...
    bool value = false;
};

// The accessibility bus of a desktop session, as a screen reader reaches it: at-spi-bus-launcher
// (at-spi2-core) on the test's private session bus starts the accessibility bus and the registry
// behind it; applications find it through the session bus and embed themselves in the registry's
// desktop. The reading side is what Orca does over D-Bus: the desktop's applications, each
// object's role, name, states, text, value and extents, and the events it announces once a
// listener has registered for them.
class AccessibilityBus : public QObject {
    Q_OBJECT
public:
    explicit AccessibilityBus(const PrivateBus& session);
    ~AccessibilityBus() override;

    // Starts the launcher and connects to the bus it serves; the reason when that fails.
    QString start();

    // Registers with the registry for events of this kind ("object:state-changed:"), as a
    // screen reader does: applications send only the events someone listens for.
    void listenFor(const QString& event);
    // The state changes received so far.
    QList<StateChange> stateChanges() const { return m_stateChanges; }
    // The object that last announced it took the keyboard focus (a "focused" state change to
    // true), as a screen reader follows the focus; nothing before the first. Read from the
    // events, not from the objects' states: Qt's current tab, for one, keeps the state
    // "focused" while the focus is elsewhere.
    std::optional<Accessible> focus() const;

    // The application of that name among the desktop's children, if it has registered.
    std::optional<Accessible> application(const QString& name) const;

    QList<Accessible> children(const Accessible& object) const;
    // Every object below this one, depth first in the order of the children.
    QList<Accessible> descendants(const Accessible& object) const;
    QString roleName(const Accessible& object) const;
    QString name(const Accessible& object) const;
    QString description(const Accessible& object) const;
    QSet<AccessibleState> states(const Accessible& object) const;
    bool has(const Accessible& object, AccessibleState state) const {
        return states(object).contains(state);
    }
    // The D-Bus interfaces the object implements beyond Accessible ("org.a11y.atspi.Text" ...).
    QStringList interfaces(const Accessible& object) const;
    // The whole text of an object with the Text interface; empty otherwise.
    QString text(const Accessible& object) const;
    // The object's rectangle on the screen.
    QRect extents(const Accessible& object) const;

private slots:
    void onStateChanged(const QDBusMessage& message);

private:
    QDBusMessage call(const Accessible& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    QVariant property(const Accessible& object, const QString& interface,
                      const QString& name) const;

    QString m_sessionAddress;
    QProcess m_launcher;
    QString m_connectionName;
    QDBusConnection m_connection;
    QList<StateChange> m_stateChanges;
};

} // namespace kindrel::test

Q_DECLARE_METATYPE(kindrel::test::Accessible)
