#pragma once

#include <QByteArray>

#include <optional>

namespace kindrel {

// Bytes from the operating system's cryptographically secure random source (getrandom(2)).
// nullopt when the source fails or cannot fill the whole buffer: the caller then has no
// random bytes at all, never a partly filled or predictable buffer.
std::optional<QByteArray> secureRandomBytes(qsizetype count);

} // namespace kindrel
