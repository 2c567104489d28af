#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>

namespace kindrel {

// Writes `value` under `key` when it is present; an absent value leaves the key out instead
// of writing null.
template <typename T>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        object[key] = value->toStdString();
    else
        object[key] = *value;
}

} // namespace kindrel
