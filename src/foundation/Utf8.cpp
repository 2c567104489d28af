/*
 * Decodes a complete byte sequence in one go.
 */
#include "foundation/Utf8.h"

#include <QStringDecoder>

namespace kindrel {

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    // Stateless makes a character cut off at the end an error instead of input awaiting more
    // bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace kindrel
