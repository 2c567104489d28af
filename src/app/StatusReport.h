#pragma once

#include <QJsonObject>

namespace kindrel {

// The running app's observable state as one JSON object, for `kindrel --status`: every
// observable property of every service, grouped by service. Never a credential.
QJsonObject statusReport();

} // namespace kindrel
