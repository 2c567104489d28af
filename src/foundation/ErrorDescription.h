#pragma once

#include <QString>

#include <exception>

namespace kindrel {

// The description of any error a task may throw (a daemon error, a JSON reader error, a
// pairing error, ...): what the user sees or what is logged. Every error type of the app
// derives from std::exception and carries its text in what(); anything else reads
// "Unknown error".
QString errorDescription(const std::exception_ptr& error);

} // namespace kindrel
