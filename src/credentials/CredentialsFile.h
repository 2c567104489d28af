#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace kindrel {

// The credentials file's contents: one JSON object whose values are all strings.

// Throws JsonReadError when the bytes are not JSON; nullopt when they are JSON of another
// shape than an object of strings.
std::optional<QMap<QString, QString>> decodeCredentials(const QByteArray& bytes);

// Pretty-printed JSON object with sorted keys and a final line feed. Strings that are not
// valid UTF-16 (a lone surrogate) have no faithful JSON form, so they give nullopt instead of
// being stored altered.
std::optional<QByteArray> encodeCredentials(const QMap<QString, QString>& credentials);

} // namespace kindrel
