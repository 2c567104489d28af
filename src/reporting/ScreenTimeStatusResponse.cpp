/*
 * Converts the status record to and from JSON through shared record helpers, with the key names
 * kept in fields().
 */
#include "reporting/ScreenTimeStatusResponse.h"

#include "foundation/JsonRecord.h"

namespace kindrel {

nlohmann::json ScreenTimeStatusResponse::encode() const {
    return writeJsonRecord(*this);
}

ScreenTimeStatusResponse ScreenTimeStatusResponse::decode(const QByteArray& utf8) {
    return readJsonRecord<ScreenTimeStatusResponse>(utf8, "ScreenTimeStatusResponse");
}

} // namespace kindrel
