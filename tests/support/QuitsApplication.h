#pragma once

#include <functional>

namespace kindrel::test {

// Runs the application's event loop until the action has made it quit (true), or for at most
// a second (false).
bool quitsApplication(const std::function<void()>& action);

} // namespace kindrel::test
