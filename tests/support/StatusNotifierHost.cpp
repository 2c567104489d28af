/*
 * Plays the watcher side of the tray protocol and reads registered items back over D-Bus.
 * Registration stores one "service/path" string per item; itemService() and itemPath() split the
 * last of them, which is the target of the reads and clicks. Property readers share one GetAll
 * request and keep no cache, so each call sees the item's present state. Remote calls block for at
 * most kWaitMs, while signals from items are counted as they are delivered.
 */
#include "support/StatusNotifierHost.h"

#include "support/PrivateBus.h"
#include "support/TestTimeouts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>

namespace kindrel::test {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Each name is subscribed separately at registration, so signalCount() stays 0 for a signal that
// is missing from this list.
const QStringList kItemSignals = {
    QStringLiteral("NewTitle"),         QStringLiteral("NewIcon"),
    QStringLiteral("NewAttentionIcon"), QStringLiteral("NewOverlayIcon"),
    QStringLiteral("NewToolTip"),       QStringLiteral("NewStatus"),
    QStringLiteral("NewMenu")};

// A dbusmenu layout node: (ia{sv}av), its children wrapped in variants.
DBusMenuEntry readMenuEntry(const QDBusArgument& argument) {
    // Reading a QDBusArgument moves its position on, so fields must be taken in wire order: id,
    // properties, children. Each child variant holds another node of the same shape, and an empty
    // child array ends the recursion.
    DBusMenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readMenuEntry(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// IconPixmap entries are (width, height, ARGB32 bytes in network byte order).
QImage readLargestPixmap(const QDBusArgument& argument) {
    QImage largest;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // A 22x22 entry must carry exactly 22 * 22 * 4 = 1936 bytes. Width alone decides which is
        // largest: of 16, 32 and 24, the 32 stays, and on equal widths the first wins. The
        // structure is already closed here, so skipping leaves the reader at the next entry.
        if (width <= 0 || height <= 0 || bytes.size() != width * height * 4 ||
            width <= largest.width())
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto* source = reinterpret_cast<const uchar*>(bytes.constData());
        for (int y = 0; y < height; ++y) {
            // The source bytes come as A, R, G, B, so FF 3C 5A 80 becomes the QRgb value
            // 0xFF3C5A80 on any host byte order.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, source += 4)
                line[x] = qRgba(source[1], source[2], source[3], source[0]);
        }
        largest = image;
    }
    argument.endArray();
    return largest;
}

} // namespace

std::optional<DBusMenuEntry> DBusMenuEntry::find(const QString& wanted) const {
    // Underscores are stripped from the label only, so "_Quit" is found as "Quit" and the wanted
    // text must be given without them. The entry itself is tested before its children.
    if (QString(label()).remove(QLatin1Char('_')) == wanted)
        return *this;
    for (const DBusMenuEntry& child : children)
        if (auto found = child.find(wanted))
            return found;
    return std::nullopt;
}

StatusNotifierHost::StatusNotifierHost(PrivateBus& bus, const QString& connectionName,
                                       bool hostRegistered)
    : m_connection(bus.connect(connectionName))
    , m_connectionName(connectionName)
    , m_isHostRegistered(hostRegistered) {
    // The object is exported before the name is claimed, so a client that reacts to the name finds
    // the object in place. If the export fails, the name is not requested.
    m_isServing = m_connection.registerObject(kWatcherPath, this,
                                              QDBusConnection::ExportAllSlots |
                                                  QDBusConnection::ExportAllSignals |
                                                  QDBusConnection::ExportAllProperties) &&
                  m_connection.registerService(kWatcherService);
}

// Drops the named registration first; m_connection still holds a reference, released when the
// members are destroyed after this body.
StatusNotifierHost::~StatusNotifierHost() {
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// QtDBus fills in the message parameter with the call itself; callers send only the string. From
// caller ":1.7", "/org/example/item" is stored as ":1.7/org/example/item", while
// "org.example.Item" is stored as "org.example.Item/StatusNotifierItem".
void StatusNotifierHost::RegisterStatusNotifierItem(const QString& serviceOrPath,
                                                    const QDBusMessage& message) {
    // An item names either its bus name (object at /StatusNotifierItem) or an object path on
    // the connection that calls.
    const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
                             ? message.service() + serviceOrPath
                             : serviceOrPath + QStringLiteral("/StatusNotifierItem");
    // An item that registers again moves to the end of the list, without a duplicate, and becomes
    // the one that is read. The connections below rely on it already being last.
    m_items.removeAll(item);
    m_items << item;
    for (const QString& name : kItemSignals)
        m_connection.connect(itemService(), itemPath(), kItemInterface, name, this,
                             SLOT(onItemSignal(QDBusMessage)));
    emit StatusNotifierItemRegistered(item);
}

void StatusNotifierHost::RegisterStatusNotifierHost(const QString&) {
    registerHost();
}

// The flag is set before the signal goes out, so a client that reads the property in response sees
// true.
void StatusNotifierHost::registerHost() {
    m_isHostRegistered = true;
    emit StatusNotifierHostRegistered();
}

// A missing count starts at 0. Counts are keyed by signal name alone and carry on when another
// item registers.
void StatusNotifierHost::onItemSignal(const QDBusMessage& message) {
    ++m_signalCounts[message.member()];
}

QString StatusNotifierHost::itemService() const {
    return m_items.isEmpty() ? QString() : m_items.last().section(QLatin1Char('/'), 0, 0);
}

// Cutting at the first slash also drops it, so it is put back: ":1.7/org/example/item" gives
// "/org/example/item".
QString StatusNotifierHost::itemPath() const {
    return m_items.isEmpty() ? QString()
                             : QLatin1Char('/') + m_items.last().section(QLatin1Char('/'), 1);
}

// QDBus::Block runs no event loop while waiting, so an item living in the calling thread could not
// answer.
QVariantMap StatusNotifierHost::itemProperties() const {
    if (m_items.isEmpty())
        return {};
    QDBusMessage getAll = QDBusMessage::createMethodCall(itemService(), itemPath(), kProperties,
                                                         QStringLiteral("GetAll"));
    getAll << kItemInterface;
    const QDBusMessage reply = m_connection.call(getAll, QDBus::Block, kWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

QVariant StatusNotifierHost::itemProperty(const QString& name) const {
    return itemProperties().value(name);
}

QImage StatusNotifierHost::iconPixmap() const {
    const QVariant pixmaps = itemProperty(QStringLiteral("IconPixmap"));
    // A structured property arrives as an unread QDBusArgument. A missing property is an invalid
    // QVariant, fails this check and gives a null image.
    if (!pixmaps.canConvert<QDBusArgument>())
        return {};
    return readLargestPixmap(pixmaps.value<QDBusArgument>());
}

QString StatusNotifierHost::toolTipTitle() const {
    const QVariant toolTip = itemProperty(QStringLiteral("ToolTip"));
    if (!toolTip.canConvert<QDBusArgument>())
        return {};
    // readLargestPixmap() advances this same argument, which is what brings the reader to the
    // title.
    const QDBusArgument argument = toolTip.value<QDBusArgument>();
    QString iconName;
    QString title;
    argument.beginStructure();
    argument >> iconName;
    readLargestPixmap(argument); // the tool tip's own icon, read past
    argument >> title;
    argument.endStructure();
    return title;
}

// A timeout also comes back as an error message, so it yields text rather than an empty string.
QString StatusNotifierHost::clickItem(const QString& method, int x, int y) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(itemService(), itemPath(), kItemInterface, method);
    call << x << y;
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, kWaitMs);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

QString StatusNotifierHost::menuPath() const {
    return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
}

std::optional<DBusMenuEntry> StatusNotifierHost::menuLayout() const {
    const QString path = menuPath();
    if (path.isEmpty())
        return std::nullopt;
    QDBusMessage getLayout = QDBusMessage::createMethodCall(itemService(), path, kMenuInterface,
                                                            QStringLiteral("GetLayout"));
    // Asks for the whole tree: parent 0 is the root, depth -1 sets no limit, and an empty name
    // list selects all properties.
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage reply = m_connection.call(getLayout, QDBus::Block, kWaitMs);
    // The reply is a revision number followed by the layout, hence two arguments and index 1
    // below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return std::nullopt;
    return readMenuEntry(reply.arguments().at(1).value<QDBusArgument>());
}

QString StatusNotifierHost::clickMenuEntry(int id) const {
    QDBusMessage event = QDBusMessage::createMethodCall(itemService(), menuPath(), kMenuInterface,
                                                        QStringLiteral("Event"));
    // The inner QDBusVariant makes the data travel as a D-Bus variant instead of a plain int, and
    // the cast gives the timestamp its unsigned 32-bit wire type.
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
          << uint(QDateTime::currentSecsSinceEpoch());
    const QDBusMessage reply = m_connection.call(event, QDBus::Block, kWaitMs);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

} // namespace kindrel::test
