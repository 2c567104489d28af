/*
 * Starts the accessibility bus launcher against a given session bus, asks it for the bus address
 * and then reads accessible objects over that bus with blocking D-Bus calls. start() has to
 * succeed first, because until then m_connection is a name with no connection behind it. Queries
 * about an object are requests built by call(), with property() on top of it for values read by
 * name. State changes take another path: the bus delivers signals to onStateChanged(), which
 * appends them to m_stateChanges, and focus() searches that list from its newest end. The list
 * grows as this object's thread processes events.
 */
#include "support/AccessibilityBus.h"

#include "support/PrivateBus.h"
#include "support/ProcessRunner.h"
#include "support/TestTimeouts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

namespace kindrel::test {

namespace {

// Where Debian's at-spi2-core installs the launcher.
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// Used as the bus name to call and, in listenFor(), as the interface name too.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kAccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// ATSPI_COORD_TYPE_SCREEN
constexpr uint kScreenCoordinates = 0;

// Unpacks an array of (service, path) structures. The begin and end calls have to mirror that
// nesting, and the string must be read before the object path, since a QDBusArgument is a cursor
// that moves on with each read.
QList<Accessible> readReferences(const QDBusArgument& argument) {
    QList<Accessible> objects;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        objects.append({service, path.path()});
    }
    argument.endArray();
    return objects;
}

} // namespace

// Qt keeps connections in a process-wide table by name, so the object's address in the name keeps
// two live instances apart. Building m_connection from the name opens nothing; start() replaces
// it. m_connectionName must stay declared before m_connection, which is initialised from it.
AccessibilityBus::AccessibilityBus(const PrivateBus& session)
    : m_sessionAddress(session.address())
    , m_connectionName(QStringLiteral("a11y-%1").arg(quintptr(this)))
    , m_connection(m_connectionName) {}

// Disconnects by name because Qt's table holds a reference of its own. The launcher is asked to
// end and gets kWaitMs; if it is still running after that, QProcess kills it when m_launcher is
// destroyed.
AccessibilityBus::~AccessibilityBus() {
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_launcher.state() == QProcess::Running) {
        m_launcher.terminate();
        m_launcher.waitForFinished(kWaitMs);
    }
}

// Returns an empty string on success. The work has three stages: run the launcher, ask for the bus
// address over a temporary session connection, then open the lasting connection and subscribe to
// its signals. A failure after the first stage leaves the launcher running for the destructor to
// end.
QString AccessibilityBus::start() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Overrides the inherited address, so the launcher joins the test's private bus and not the
    // session of whoever runs the tests.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    // The bus is found through the session bus; the launcher leaves the X server alone.
    environment.remove(QStringLiteral("DISPLAY"));
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_launcher);
    m_launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(kWaitMs))
        return m_launcher.errorString();

    const QString sessionName = m_connectionName + QStringLiteral("-session");
    QString address;
    {
        // The enclosing braces destroy this QDBusConnection before disconnectFromBus() below. A
        // connection closes only when no object refers to it any more, so a copy still in scope
        // would keep it open.
        QDBusConnection session = QDBusConnection::connectToBus(m_sessionAddress, sessionName);
        const QDBusMessage getAddress = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        QDeadlineTimer deadline(kWaitMs);
        // The launcher can be running before it answers on the session bus, so an error reply is
        // retried after 50 ms. A call begun just before the deadline still has its own kWaitMs, so
        // the whole wait can come close to twice that.
        while (address.isEmpty() && !deadline.hasExpired() &&
               m_launcher.state() == QProcess::Running) {
            const QDBusMessage reply = session.call(getAddress, QDBus::Block, kWaitMs);
            if (reply.type() == QDBusMessage::ReplyMessage)
                address = reply.arguments().value(0).toString();
            else
                QThread::msleep(50);
        }
    }
    QDBusConnection::disconnectFromBus(sessionName);
    if (address.isEmpty())
        return QStringLiteral("at-spi-bus-launcher did not publish the accessibility bus");
    m_connection = QDBusConnection::connectToBus(address, m_connectionName);
    if (!m_connection.isConnected())
        return m_connection.lastError().message();
    // The empty service and path match any sender and any object, so one subscription covers all
    // applications on the bus.
    m_connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                         QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    return {};
}

// Waits for the registry's reply, so a change the test triggers afterwards comes after the
// registration request was handled. start() must have connected first.
void AccessibilityBus::listenFor(const QString& event) {
    m_connection.call(QDBusMessage::createMethodCall(kRegistry,
                                                     QStringLiteral("/org/a11y/atspi/registry"),
                                                     kRegistry, QStringLiteral("RegisterEvent"))
                          << event,
                      QDBus::Block, kWaitMs);
}

// A signal with the arguments "focused", 1 is stored as state "focused" with value true; any
// nonzero number counts as true. value() gives a default for an absent argument, so a short
// message becomes an empty state or false and not an out-of-range access.
void AccessibilityBus::onStateChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    m_stateChanges.append({{message.service(), message.path()},
                           arguments.value(0).toString(),
                           arguments.value(1).toInt() != 0});
}

// Skips "focused" changes to false. After A true, B true, A false the answer is B, although the
// newest entry belongs to A.
std::optional<Accessible> AccessibilityBus::focus() const {
    for (auto change = m_stateChanges.crbegin(); change != m_stateChanges.crend(); ++change)
        if (change->state == QStringLiteral("focused") && change->value)
            return change->source;
    return std::nullopt;
}

// Asks each direct child of the registry's root for its name until one matches, so the first of
// several equal names wins.
std::optional<Accessible> AccessibilityBus::application(const QString& name) const {
    for (const Accessible& app : children({kRegistry, kRootPath}))
        if (this->name(app) == name)
            return app;
    return std::nullopt;
}

// Blocks for up to kWaitMs. A refusal or a timeout comes back as a message of error type; nothing
// is thrown.
QDBusMessage AccessibilityBus::call(const Accessible& object, const QString& interface,
                                    const QString& method, const QVariantList& arguments) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    return m_connection.call(message, QDBus::Block, kWaitMs);
}

// Get wraps its result in a D-Bus variant, hence the second unwrapping. A reply holding anything
// else yields an invalid QVariant, which name() and description() turn into an empty string.
QVariant AccessibilityBus::property(const Accessible& object, const QString& interface,
                                    const QString& name) const {
    const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// The reply type is checked first because an error message can carry arguments too, and those are
// no array of references.
QList<Accessible> AccessibilityBus::children(const Accessible& object) const {
    const QDBusMessage reply = call(object, kAccessibleInterface, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return readReferences(reply.arguments().first().value<QDBusArgument>());
}

// With children A and B, and A1 below A, the result is A, A1, B; the object itself is left out.
// Each object visited costs one blocking GetChildren call.
QList<Accessible> AccessibilityBus::descendants(const Accessible& object) const {
    QList<Accessible> found;
    for (const Accessible& child : children(object)) {
        found.append(child);
        found.append(descendants(child));
    }
    return found;
}

QString AccessibilityBus::roleName(const Accessible& object) const {
    return call(object, kAccessibleInterface, QStringLiteral("GetRoleName"))
        .arguments()
        .value(0)
        .toString();
}

QString AccessibilityBus::name(const Accessible& object) const {
    return property(object, kAccessibleInterface, QStringLiteral("Name")).toString();
}

QString AccessibilityBus::description(const Accessible& object) const {
    return property(object, kAccessibleInterface, QStringLiteral("Description")).toString();
}

// State 30 is bit 30 of word 0, and state 41 is bit 9 of word 1 (1 * 32 + 9). Set bits without an
// enumerator are kept as well, as plain numeric values of the enum type.
QSet<AccessibleState> AccessibilityBus::states(const Accessible& object) const {
    const QDBusMessage reply = call(object, kAccessibleInterface, QStringLiteral("GetState"));
    QSet<AccessibleState> states;
    if (reply.arguments().isEmpty())
        return states;
    // Two 32-bit words: bit n of the set is bit n % 32 of word n / 32.
    QList<uint> words;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument >> words;
    for (int word = 0; word < words.size(); ++word)
        for (int bit = 0; bit < 32; ++bit)
            if (words[word] & (1u << bit))
                states.insert(static_cast<AccessibleState>(word * 32 + bit));
    return states;
}

QStringList AccessibilityBus::interfaces(const Accessible& object) const {
    return call(object, kAccessibleInterface, QStringLiteral("GetInterfaces"))
        .arguments()
        .value(0)
        .toStringList();
}

// Asks for the interfaces first, so GetText goes only to objects that list the Text interface. The
// end offset -1 stands for the end of the text.
QString AccessibilityBus::text(const Accessible& object) const {
    const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
    if (!interfaces(object).contains(textInterface))
        return {};
    return call(object, textInterface, QStringLiteral("GetText"), {0, -1})
        .arguments()
        .value(0)
        .toString();
}

QRect AccessibilityBus::extents(const Accessible& object) const {
    // The coordinate type has to travel as an unsigned D-Bus integer, which is why the constant is
    // a uint and not an int.
    const QDBusMessage reply = call(object, QStringLiteral("org.a11y.atspi.Component"),
                                    QStringLiteral("GetExtents"), {kScreenCoordinates});
    if (reply.arguments().isEmpty())
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    // Must be const: beginStructure() and endStructure() are overloaded, and the non-const
    // versions write a structure where the const ones read it.
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return {x, y, width, height};
}

} // namespace kindrel::test
