/*
 * Converts between the credentials file's bytes and a map of strings. Both directions work on the
 * whole document: one value of the wrong kind rejects all of it, and no partial map or file is
 * produced.
 */
#include "credentials/CredentialsFile.h"

#include "foundation/JsonReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kindrel {

std::optional<QMap<QString, QString>> decodeCredentials(const QByteArray& bytes) {
    const nlohmann::json document = parseJson(bytes, "gui-credentials.json");
    // The object test must come first, since an array such as ["a"] would pass the string test but
    // has no keys to read below. An empty object passes both and decodes to an empty map, not to
    // nullopt.
    const bool isObjectOfStrings =
        document.is_object() && std::all_of(document.cbegin(), document.cend(),
                                            [](const nlohmann::json& v) { return v.is_string(); });
    if (!isObjectOfStrings)
        return std::nullopt;
    QMap<QString, QString> credentials;
    for (auto it = document.cbegin(); it != document.cend(); ++it)
        credentials.insert(QString::fromStdString(it.key()),
                           QString::fromStdString(it.value().get<std::string>()));
    return credentials;
}

std::optional<QByteArray> encodeCredentials(const QMap<QString, QString>& credentials) {
    nlohmann::json object = nlohmann::json::object();
    for (auto it = credentials.cbegin(); it != credentials.cend(); ++it) {
        // Checked before toStdString, which would silently replace a lone surrogate.
        if (!it.key().isValidUtf16() || !it.value().isValidUtf16())
            return std::nullopt;
        object[it.key().toStdString()] = it.value().toStdString();
    }
    return QByteArray::fromStdString(object.dump(2) + '\n');
}

} // namespace kindrel
