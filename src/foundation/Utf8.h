#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kindrel {

// Strict UTF-8: nullopt when the bytes are not valid UTF-8. A leading byte order mark is
// kept as a character, so the text converts back to the same bytes.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

} // namespace kindrel
