/*
 * Decides when the bytes received form a complete request line, and maps that line to a request
 * kind by exact, case-sensitive comparison.
 */
#include "app/InstanceRequest.h"

namespace kindrel {

InstanceRequestRead readInstanceRequest(QByteArrayView received) {
    const qsizetype lineFeed = received.indexOf('\n');
    // Counts the line feed once it is there: 255 bytes plus a line feed make 256 and pass, 256
    // plus a line feed are refused, and 256 without one are still incomplete.
    const qsizetype lineBytes = lineFeed < 0 ? received.size() : lineFeed + 1;
    if (lineBytes > kMaxInstanceRequestBytes)
        return {InstanceRequestRead::State::tooLong, {}};
    if (lineFeed < 0)
        return {};
    return {InstanceRequestRead::State::complete,
            QString::fromUtf8(received.first(lineFeed)).trimmed()};
}

InstanceRequest parseInstanceRequest(const QString& line) {
    using Kind = InstanceRequest::Kind;
    if (line == QLatin1String("status"))
        return {Kind::status, {}};
    if (line == QLatin1String("activate"))
        return {Kind::activate, {}};
    if (line == QLatin1String("show menu"))
        return {Kind::showMenu, {}};
    if (line == QLatin1String("show pairing"))
        return {Kind::showPairing, {}};
    if (line == QLatin1String("show settings"))
        return {Kind::showSettings, {}};
    // Comes after the known windows, so only other names get here: "show logs" gives the window
    // "logs".
    if (line.startsWith(QLatin1String("show ")))
        return {Kind::showOther, line.mid(5)};
    return {Kind::unknown, {}};
}

} // namespace kindrel
